// The summary of a field in the viewer (`s`): the field chosen from the list
// "Order by" shows, summarised over the rows shown (the filter's when one is
// on) under the job bar, in a window.
#pragma once

#include <string>
#include <vector>

#include "table/summary.h"
#include "table/table.h"

namespace view {

// The window's lines for summary `s` of table `tb`: the field and its type,
// rows, blanks, distinct values ("at least" past the exact limit), for numbers
// min, max, sum and mean, for dates min and max, then the most frequent values
// with their counts and shares of the rows. Values in the table's code page.
std::vector<std::string> summaryWindowLines(const table::Table& tb, const table::Summary& s);

// `s`: asks for a field, summarises it and shows the window until a key other
// than Up, Down, PgUp, PgDn, Home and End (which scroll it) is pressed. Esc in
// the list or on the bar leaves the view as it was. REQUIRES: the table is open.
void summaryDialog(const table::Table& tb);

}  // namespace view
