#include <cstdio>
#include <cstdlib>

#include "fuzz/fuzz.h"
#include "support/dbf.h"

namespace fuzz {

bool runTarget(std::string_view name, const uint8_t* data, size_t size) {
  if (name == "table")
    tableViews(data, size);
  else if (name == "scan")
    blockScan(data, size);
  else if (name == "search")
    searchDriver(data, size);
  else
    return false;
  return true;
}

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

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

std::string writeTable(const std::string& bytes) { return testdbf::writeFile("fuzz.dbf", bytes); }

}  // namespace fuzz
