// Sorting the rows of a table by one or more fields, typed: numbers (N F I B
// Y + O) by value, dates and date-times (D T @) by instant, logicals false
// before true, texts (C V) by their bytes in the table's code page with case
// folded (table::TextFold). Blanks and .NULL. come first ascending and last
// descending; rows whose keys tie keep their file order (the sort is stable).
//
// Memory: every row's key is made once, in a fixed width (1 byte, plus 8 for a
// number or a date, 1 for a logical, the field's width for a text, per sort
// field), then an entry of 16 bytes per row (the key's first 8 bytes and the
// row) is sorted with a second array of entries to merge into. Sorting N rows
// holds N x (key width + 32) bytes while it runs, and the result is 4 bytes a
// row (record numbers). The table itself is read block by block.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "table/scan.h"
#include "table/table.h"
#include "table/typed.h"

namespace table {

// One field of a sort order.
struct SortField {
  int field = 0;            // the field number
  bool descending = false;  // largest first (blanks last)
};

// The field named `name` (case-blind), 0 when there is none. A name is
// compared as stored, trailing blanks of `name` cut.
int findField(const Table& t, std::string_view name);

// True when field f can be sorted by (its kind is not ValueKind::none); else
// false with "NAME is a memo field" or the like in `error`.
bool canSortBy(const Table& t, int f, std::string& error);

// Reads "NAME[:desc][,NAME2[:desc]...]" (":asc" too; blanks around names and
// commas). False with a one-line reason naming the field for a name that does
// not exist or cannot be sorted by, an unknown direction, or an empty list.
bool parseSortFields(const Table& t, std::string_view text, std::vector<SortField>& fields, std::string& error);

// How the status line names an order: "NAME", "NAME desc, CITY".
std::string sortFieldsText(const Table& t, const std::vector<SortField>& fields);

// The bytes of one row's key: a memcmp of two keys orders their rows.
size_t sortKeyWidth(const Table& t, const std::vector<SortField>& fields);

// Writes the key of `record` (`size` bytes from its flag on) into `out`
// (sortKeyWidth bytes). `readers` are fieldReader of each sort field.
void writeSortKey(const std::vector<FieldReader>& readers, const std::vector<SortField>& fields,
                  const TextFold& fold, const uint8_t* record, size_t size, uint8_t* out);

// What a sort came to: the record numbers of `rows` in the order asked for
// when the job is done (empty otherwise).
struct SortOutcome {
  JobResult job;
  std::vector<uint32_t> records;
};

// Sorts `rows` of `t` by `fields` on the workers. The result is the same
// for any number of workers. Stops at Progress::stop (done counts rows whose
// keys are made; the last quarter of the work is the sort itself and is not
// counted). REQUIRES: t's file open; fields can be sorted by.
SortOutcome sortRecords(const Table& t, const std::vector<SortField>& fields, const TextFold& fold,
                        const RowSet& rows, const Workers& workers, Progress* progress);

}  // namespace table
