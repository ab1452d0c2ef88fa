// The summary of one field over a table's rows: how many rows and blanks, how
// many distinct values, the most frequent ones, and for numbers and dates
// their range (and for numbers sum and mean).
//
// Distinct values are told apart by their typed value (12.5 and 12.50 are one
// number; texts by their bytes in exact case, trailing blanks cut), through a
// 64-bit hash of it. Up to about a million distinct values the count is exact;
// past that the summary keeps the values of the smallest hashes (the same ones
// however the work is split), gives their number as a lower bound and takes
// the most frequent values from among them. Memory: about 32 bytes per distinct
// value kept on each worker thread, at most about a million of them each.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "table/scan.h"
#include "table/table.h"
#include "table/typed.h"

namespace table {

// Distinct values kept: past this the count is a lower bound.
constexpr int64_t exactDistinctLimit = 1000000;

// Most frequent values listed.
constexpr size_t topValueCount = 20;

// A value and its rows.
struct ValueCount {
  std::string value;  // as text, in the table's code page (numbers and dates in their plain form)
  int64_t count = 0;  // rows that hold it
  int32_t first = 0;  // the first of them (ties in count go by it)
};

struct Summary {
  int field = 0;
  ValueKind kind = ValueKind::none;
  int64_t rows = 0;             // rows summarised
  int64_t blanks = 0;           // of them blank or .NULL.
  int64_t distinct = 0;         // distinct values other than blank
  bool distinctExact = true;    // false: distinct is a lower bound
  std::vector<ValueCount> top;  // the most frequent, most first (at most topValueCount)
  bool hasRange = false;        // numbers or dates with a value: the four below
  std::string min, max;         // the smallest and largest, as text (dates YYYY-MM-DD)
  double minNumber = 0, maxNumber = 0;  // numbers: the same as numbers
  double sum = 0;               // numbers: their sum
  double mean = 0;              // numbers: their mean
};

struct SummaryOutcome {
  JobResult job;
  Summary summary;  // when done
};

// Summarises field f over `rows` of `t` (deleted records left out when
// skipDeleted) on the workers; the same for any number of workers (sums
// are added in the same order every time). REQUIRES: t's file open,
// valueKind(t, f) != ValueKind::none.
SummaryOutcome summarize(const Table& t, int f, const RowSet& rows, bool skipDeleted, const Workers& workers,
                         Progress* progress);

// A number as summaries and their JSON write it: shortest exact form, integral
// values without a point.
std::string numberText(double v);

}  // namespace table
