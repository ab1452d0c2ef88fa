#include "view/frame.h"

#include "app/state.h"
#include "platform/console.h"

namespace view {

// Until the views exist, the frame is a cleared screen in normalAttr.
void drawViewFrame() {
  console::setTextAttr(state::colours().normalAttr);
  console::clearWindow();
}

}  // namespace view
