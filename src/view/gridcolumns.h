// What the grid's columns are while a table is viewed: the layout (the stored
// bytes or the values laid out to fit), the hidden columns, the leftmost column
// and the one held in place, and the widths the values layout has measured.
// Set back to its start by resetGridColumns when a table opens.
#pragma once

#include <cstdint>
#include <vector>

namespace view {

struct GridColumns {
  bool values = false;             // true: the values layout (v); false: the bytes as stored
  std::vector<uint8_t> hidden;     // hidden[f - 1] != 0: field f is hidden (-), until + shows all
  int32_t leftField = 1;           // values layout: the field in the leftmost scrolling column
  int32_t heldField = 0;           // the field held at the left edge (f), 0 for none
  int32_t lastShown = 0;           // values layout: the last field the last draw showed whole
  std::vector<int32_t> widths;     // values layout: cells of field f's column at widths[f - 1],
                                   // 0 while unmeasured; they grow, never shrink
  std::vector<int16_t> decimals;   // values layout: decimals a number column shows, -1 unmeasured
};

// Puts the grid's columns of a table of `fields` fields back to their start:
// nothing hidden or held, field 1 leftmost, no width measured. The layout stays.
void resetGridColumns(GridColumns& g, int fields);

}  // namespace view
