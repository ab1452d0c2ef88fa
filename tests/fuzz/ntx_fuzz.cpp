// The ntx target: the input is a .ntx file, read as ndx_fuzz.cpp says.
#include "fuzz/fuzz.h"
#include "table/index.h"

namespace fuzz {

void ntxReader(const uint8_t* data, size_t size) { indexReader(ix::Format::ntx, data, size); }

}  // namespace fuzz
