/*
 * Turns typed characters and Esc sequences into console key numbers with no state of its own, so
 * each result depends only on the arguments and the active code page.
 */
#include "platform/keys.h"

#include "platform/codepage.h"
#include "platform/console.h"

namespace keys {

int forCharacter(char32_t ch) {
  switch (ch) {
    case 0:
      return 0;  // Ctrl-Space: 0 is no key
    case 10:
    case 13:
      return console::keyEnter;
    case 8:
    case 127:
      return console::keyBackspace;
    default:
      break;
  }
  if (ch < 0x80) return static_cast<int>(ch);
  const int b = codepage::byteFor(ch);
  // Codes from 128 up can still map below 0x20; those become 0 too.
  return b < 0x20 ? 0 : b;
}

EscapeResult decodeEscape(std::span<const int> following) {
  if (following.empty()) return {console::keyEsc, 0};
  const int first = following[0];
  // Using 0 items leaves the second Esc or key code to be decoded next; falling through would
  // swallow it.
  if (first == console::keyEsc || first >= keyCodeBase) return {console::keyEsc, 0};
  if (first == 'd' || first == 'D') return {console::keyAltD, 1};
  // Needs keyF1 to keyF9 consecutive: '3' gives keyF1 + 2.
  if (first >= '1' && first <= '9') return {console::keyF1 + first - '1', 1};
  if (first == '0') return {console::keyF10, 1};
  size_t used = 1;
  if (first == 'O') {
    // SS3: one final character.
    if (following.size() > 1 && following[1] >= 0x40 && following[1] <= 0x7E) used = 2;
  } else if (first == '[') {
    // CSI: parameter bytes, intermediate bytes, one final byte.
    while (used < following.size() && following[used] >= 0x30 && following[used] <= 0x3F) ++used;
    while (used < following.size() && following[used] >= 0x20 && following[used] <= 0x2F) ++used;
    // For "[1;5Z" used goes 1, 4, 5; a sequence cut short uses just what matched.
    if (used < following.size() && following[used] >= 0x40 && following[used] <= 0x7E) ++used;
  }
  return {0, used};
}

}  // namespace keys
