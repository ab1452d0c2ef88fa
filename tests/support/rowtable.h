// A small Visual FoxPro table for the filter and summary tests and the filter
// fuzz target: six people with a text, a number, a date, a logical, a nullable
// integer (its .NULL. bit set in row 2) and a memo pointer. Rows:
//   1 "Smith"    100.00  1985-03-15  T   5
//   2 "smith jr"  50.50  1990-01-01  F   .NULL.
//   3 (blank)   (blank)  (blank)  (blank) 0
//   4 "Adams"    250.00  1995-12-31  T   -3
//   5 "SMITH"    100.0   1989-12-31  ?   7
//   6 "O'Brien"   -1.00  2000-02-29  F   1
#pragma once

#include <string>

namespace testrows {

// The table's bytes; fields NAME C(10), AMOUNT N(8,2), BORN D, PAID L,
// COUNT I (nullable), NOTES M(4), _NullFlags.
std::string peopleTable();

}  // namespace testrows
