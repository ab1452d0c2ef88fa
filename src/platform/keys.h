// Key decoding that needs no terminal: what a typed character, or an Esc with the
// characters that came at once after it, means as a console key (a character
// 1..255, or a named key such as console::keyF1). The presenter
// (platform/terminal) reads the terminal and hands the characters here.
#pragma once

#include <cstddef>
#include <span>

namespace keys {

// Terminal input as the presenter collects it: a Unicode character, or a curses
// key code moved up by keyCodeBase so the two never meet.
constexpr int keyCodeBase = 0x110000;

// The console key for a character typed on its own. Enter (13 or 10) is 13,
// Backspace (127 or 8) is 8, other control characters are themselves, printable
// ASCII is itself, any other character is its byte in the active code page.
// Returns 0 (drop it) for NUL, for a character the code page lacks and for one
// whose byte there is a control code (it would pass for Enter, Esc, ...).
int forCharacter(char32_t ch);

// What an Esc means together with the input that had already arrived with it
// (`following`, possibly empty).
struct EscapeResult {
  int key;      // the console key, or 0 when the whole is dropped
  size_t used;  // how many items of `following` belong to it; the rest are keys of their own
};

// Esc alone, or followed by another Esc or a curses key code, is Esc (27) and
// uses nothing. Alt-D (Esc 'd' or 'D') is console::keyAltD; Alt-1 ... Alt-9 and
// Alt-0 are F1 ... F10. Esc '[' or Esc 'O' with the rest of a control sequence the
// terminal description lacks is dropped whole; every other Alt-character is
// dropped, never read as Esc.
EscapeResult decodeEscape(std::span<const int> following);

}  // namespace keys
