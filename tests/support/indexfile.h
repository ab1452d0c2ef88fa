// The tests' own writer of index files (.ndx, .ntx, .mdx, .idx plain and
// compact, .cdx), kept small: the keys are given in the order the index holds
// them, and the writer builds a tree of pages of at most `perPage` entries each
// (a small number gives trees of several levels from a few keys).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "table/index.h"

namespace testix {

struct Key {
  std::string bytes;  // the key as stored (storedKey), keyLength bytes
  uint32_t record;    // the record number stored with it
};

struct TagSpec {
  std::string name;          // the tag's name (compound files)
  std::string expression;    // the key expression written
  std::string forCondition;  // the FOR condition written (empty: none)
  bool descending = false;
  bool unique = false;
  char type = 'C';           // C, N or D
  int keyLength = 10;        // bytes of a key (8 for N and D where the format stores doubles)
  int decimals = 0;          // .ntx numbers
  std::vector<Key> keys;     // in the index's order
};

// The stored bytes of `value` for a key of this format and type: character text
// padded with blanks to keyLength; a number given as text ("12.5"); a date as
// YYYYMMDD.
std::string storedKey(ix::Format format, char type, int keyLength, int decimals, const std::string& value);

// The image of an index file of `format` holding `tags` (one for a single-tag
// format), its pages holding at most perPage entries.
std::string writeIndex(ix::Format format, const std::vector<TagSpec>& tags, int perPage);

}  // namespace testix
