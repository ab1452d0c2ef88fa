/*
 * Sends an input to the fuzz target named and gives the targets their shared tools. The take
 * functions consume an Input from either end, so parameters and file bytes can come from the same
 * data. The write functions put the bytes in files for the table readers, and a failed check ends
 * the process.
 */
#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz.h"
#include "platform/console.h"
#include "support/dbf.h"

namespace fuzz {

// False means only an unknown name; a target's failure aborts in check and never returns here.
bool runTarget(std::string_view name, const uint8_t* data, size_t size) {
  if (name == "table")
    tableViews(data, size);
  else if (name == "scan")
    blockScan(data, size);
  else if (name == "search")
    searchDriver(data, size);
  else if (name == "memo")
    memoReader(data, size);
  else if (name == "filter")
    filterConditions(data, size);
  else if (name == "values")
    valueDecoding(data, size);
  else if (name == "export")
    exportFormatter(data, size);
  else if (name == "codepage")
    codepageDecoding(data, size);
  else if (name == "keys")
    keyRuns(data, size);
  else if (name == "ndx")
    ndxReader(data, size);
  else if (name == "ntx")
    ntxReader(data, size);
  else if (name == "mdx")
    mdxReader(data, size);
  else if (name == "fox")
    foxReader(data, size);
  else if (name == "regex")
    regexMatching(data, size);
  else
    return false;
  return true;
}

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

// An exhausted input yields zeros, so a short input still gives every parameter a value.
uint8_t takeFront(Input& in) {
  if (in.size == 0) return 0;
  --in.size;
  return *in.data++;
}

uint8_t takeBack(Input& in) {
  if (in.size == 0) return 0;
  return in.data[--in.size];
}

uint32_t takeFront32(Input& in) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(takeFront(in)) << (8 * i);
  return v;
}

// The last byte becomes the lowest: an input ending 01 02 03 04 gives 0x01020304.
uint32_t takeBack32(Input& in) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(takeBack(in)) << (8 * i);
  return v;
}

std::string takeText(Input& in, size_t n) {
  if (n > in.size) n = in.size;
  std::string s(reinterpret_cast<const char*>(in.data), n);
  in.data += n;
  in.size -= n;
  return s;
}

bool validUtf8(std::string_view s, bool controlsAllowed) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length; 0 marks a stray continuation byte or an invalid
    // lead.
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    uint32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d >> 6) != 2) return false;
      cp = cp << 6 | (d & 0x3F);
    }
    // Rejects overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes must reach.
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (!controlsAllowed && (cp < 0x20 || (cp >= 0x7F && cp < 0xA0))) return false;
    i += n;
  }
  return true;
}

void checkScreenShowsNoControls() {
  for (const std::string& row : console::screenText()) check(validUtf8(row, false), "the screen shows a control");
}

// Removes memo files left by an earlier input, which would otherwise be paired with this table.
std::string writeTable(const std::string& bytes) {
  const std::string path = testdbf::writeFile("fuzz.dbf", bytes);
  const std::string stem = path.substr(0, path.size() - 4);
  std::remove((stem + ".dbt").c_str());
  std::remove((stem + ".fpt").c_str());
  return path;
}

TableAndMemo writeTableAndMemo(const uint8_t* data, size_t size) {
  Input in{data, size};
  TableAndMemo t;
  t.flags = takeFront(in);
  const size_t tableLength = takeFront(in) | size_t{takeFront(in)} << 8;
  t.path = writeTable(takeText(in, tableLength));
  // Must follow writeTable, which deletes both memo files; with no bytes left the table has none.
  if (in.size > 0) testdbf::writeFile(t.flags & 1 ? "fuzz.fpt" : "fuzz.dbt", takeText(in, in.size));
  return t;
}

}  // namespace fuzz
