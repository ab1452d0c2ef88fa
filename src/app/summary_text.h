// A field's summary (table/summary.h) as the batch mode writes it: lines of
// text, or one JSON object. Values go from the table's code page into UTF-8.
#pragma once

#include <string>

#include "table/summary.h"
#include "table/table.h"

namespace batch {

// The lines: the field and its type, rows, blanks, distinct values ("at least
// N" past the exact limit), min, max, sum and mean where the type has them,
// then the most frequent values with their counts and shares of the rows.
std::string summaryLines(const table::Table& t, const table::Summary& s);

// One JSON object and a line end: {"field", "rows", "blanks", "distinct",
// ("distinct_exact": false past the exact limit), "top": [{"value", "count"}],
// and "min", "max", "sum", "mean" for numbers, "min", "max" for dates}.
// Numbers and logicals are JSON numbers and booleans, the rest strings.
std::string summaryJson(const table::Table& t, const table::Summary& s);

}  // namespace batch
