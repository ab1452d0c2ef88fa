// The mdx target: the input is a .mdx file, read as ndx_fuzz.cpp says.
#include "fuzz/fuzz.h"
#include "table/index.h"

namespace fuzz {

void mdxReader(const uint8_t* data, size_t size) { indexReader(ix::Format::mdx, data, size); }

}  // namespace fuzz
