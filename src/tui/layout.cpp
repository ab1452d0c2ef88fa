#include "tui/layout.h"

#include <algorithm>

#include "platform/console.h"
#include "tui/popup.h"

namespace tui {
namespace {

// One axis of a popup: its first cell and its length.
struct Span {
  int from;  // first column or row, from 1
  int size;  // columns or rows
};

// Places a span designed at `designed` for an axis of designExtent cells on an
// axis of `extent` cells whose page area runs from pageFrom to pageTo.
Span placeSpan(Span designed, int designExtent, int extent, int pageFrom, int pageTo) {
  const int size = std::clamp(designed.size, 1, std::max(extent, 1));
  const int pageSize = pageTo - pageFrom + 1;
  int from = designed.from;
  if (extent > designExtent)
    from = size <= pageSize ? pageFrom + (pageSize - size) / 2 : (extent - size) / 2 + 1;
  else if (from + size - 1 > extent)
    from = size <= pageSize ? pageTo - size + 1 : extent - size + 1;
  return Span{std::max(from, 1), size};
}

}  // namespace

Rect placePopup(const Rect& designed) {
  const int columns = console::screenColumns();
  const int rows = console::screenRows();
  const Span x = placeSpan(Span{designed.x1, designed.x2 - designed.x1 + 1}, designColumns, columns, 1,
                           columns);
  // The page area: the rows between the separators, when there are any.
  const int pageTop = rows > 4 ? 3 : 1;
  const int pageBottom = rows > 4 ? rows - 2 : rows;
  const Span y = placeSpan(Span{designed.y1, designed.y2 - designed.y1 + 1}, designRows, rows, pageTop,
                           pageBottom);
  return Rect{x.from, y.from, x.from + x.size - 1, y.from + y.size - 1};
}

void openPlacedPopup(const Rect& designed, std::string_view title, uint8_t titleAttr,
                     uint8_t frameAttr) {
  openPopupAt([designed] { return placePopup(designed); }, title, titleAttr, frameAttr);
}

}  // namespace tui
