// A table's index files: found beside it when it opens, opened read-only, closed
// with it (closeTable), listed for --structure and Help, and turned into an
// order of rows.
//
// Found, in the table's directory, with extensions in any case: every index file
// of the table's stem (cust.ndx, CUST.CDX, cust.mdx, ...: the production .mdx or
// .cdx whatever byte 28 of the table's header says), then every other .ndx, .ntx
// and .idx whose key expression names only fields of this table. At most
// maxIndexFiles are opened.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "table/order.h"
#include "table/table.h"

namespace table {

constexpr size_t maxIndexFiles = 64;

// Finds and opens the index files of `t` into t.indexes (what was there before
// is closed). Each tag's way from its root to its first entry is read at once;
// damaged files and tags are kept, with their message, so that they can be
// named. REQUIRES: the header read (t.path set).
void openIndexes(Table& t);

// One tag of one of the table's index files.
struct IndexTag {
  int file = -1;  // index into t.indexes
  int tag = -1;   // index into its tags
};

// The lines that list the index files and their tags (for --structure and
// Help): per file "Index NAME" and per tag its description, or the damage
// message. Empty when the table has none.
std::vector<std::string> indexLines(const Table& t);

// Every tag of the table's index files that can be read, in file and tag order.
std::vector<IndexTag> indexTags(const Table& t);

// The short name of a tag as lists show it: "cust.ndx" for a single-tag file,
// "cust.cdx CUSTNO" for a tag of a compound one.
std::string tagLabel(const Table& t, IndexTag it);

// The tag that `name` names: an index file's name with or without its
// extension (its first tag), a tag's name, or "FILE:TAG"; letters compared
// case-blind. False with err ("no index or tag NAME") otherwise.
bool findIndexTag(const Table& t, std::string_view name, IndexTag* it, std::string* err);

// What building an index order found out.
struct IndexOrderCounts {
  int64_t listed = 0;    // entries of the index
  int64_t pastEnd = 0;   // entries whose record the table does not hold (left out)
  int64_t twice = 0;     // entries of a record listed before (shown again)
  int64_t lacking = 0;   // records of the table the index lacks (0 for a FOR tag)
};

// The order of tag `it`: the records of its leaf entries in its order (records
// the table does not hold left out), then, unless the tag has a FOR condition,
// the records it lacks in file order. The order's name is the tag's label, with
// ", lacks N" when it lacks records. `rows`, when given, gets per record the
// first row that shows it (0 for none; 4 bytes a record) for seekIndexRow.
// False with the one damage message when a page of the tag is damaged.
bool buildIndexOrder(const Table& t, IndexTag it, Order* out, IndexOrderCounts* counts, std::string* err,
                     std::vector<uint32_t>* rows = nullptr);

// Seeks `typed` in tag `it` by its tree and gives the row at or after it in the
// order built from that tag (`rows` from buildIndexOrder, or the same for the
// rows of it a filter kept, 0 for a record left out): 0 when no key of a row
// is at or after it. A key expression that starts with UPPER( is sought with the
// typed letters in upper case (ASCII). False with err when the typed text is no value of the key's type
// or a page is damaged.
bool seekIndexRow(const Table& t, IndexTag it, const std::vector<uint32_t>& rows, std::string_view typed,
                  int64_t* row, std::string* err);

}  // namespace table
