// The fox target: the input's first byte chooses a FoxPro .idx (even) or .cdx
// (odd) file, the rest is the file, read as ndx_fuzz.cpp says.
#include "fuzz/fuzz.h"
#include "table/index.h"

namespace fuzz {

void foxReader(const uint8_t* data, size_t size) {
  if (size == 0) return;
  indexReader((data[0] & 1) ? ix::Format::cdx : ix::Format::idx, data + 1, size - 1);
}

}  // namespace fuzz
