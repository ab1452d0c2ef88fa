#include "platform/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/console.h"

namespace {

TEST(KeysTest, TypedCharacters) {
  const struct {
    char32_t ch;
    int key;
  } cases[] = {
      {'a', 'a'},    {'~', '~'},    {' ', ' '},
      {13, 13},      {10, 13},      // Enter, with or without nonl
      {127, 8},      {8, 8},        // Backspace both ways
      {9, 9},        {1, 1},        // Tab, Ctrl-A
      {0, 0},        // Ctrl-Space: 0 is no key
      {0x00E9, 130}, {0x00FC, 129}, {0x2502, 0xB3}, {0x00A0, 0xFF},
      {0x20AC, 0},   // not in 437
      {0x0085, 0},   // a C1 control
      {0x266A, 0},   // the glyph of 13 would pass for Enter
      {0x2190, 0},   // the glyph of 27 would pass for Esc
      {0x2302, 127}, // the glyph of 127 is a character, not Backspace
  };
  for (const auto& c : cases) EXPECT_EQ(keys::forCharacter(c.ch), c.key) << std::hex << int(c.ch);
}

TEST(KeysTest, TypedCharactersFollowTheCodePage) {
  std::string error;
  ASSERT_TRUE(codepage::select("1252", error));
  EXPECT_EQ(keys::forCharacter(0x20AC), 0x80);
  EXPECT_EQ(keys::forCharacter(0x00E9), 0xE9);
  ASSERT_TRUE(codepage::select("437", error));
}

TEST(KeysTest, Escape) {
  const int code = keys::keyCodeBase + 0x102;  // any curses key code
  const struct {
    std::vector<int> following;
    int key;
    size_t used;
  } cases[] = {
      {{}, 27, 0},                               // Esc alone
      {{27}, 27, 0},                             // Esc Esc: the second is a key of its own
      {{27, 'd'}, 27, 0},
      {{code}, 27, 0},                           // Esc, then a key the terminal decoded
      {{'d'}, console::keyAltD, 1},
      {{'D', 'x'}, console::keyAltD, 1},
      {{'1'}, console::keyF1, 1},
      {{'9'}, console::keyF9, 1},
      {{'0', '0'}, console::keyF10, 1},
      {{'x', 'y'}, 0, 1},                        // other Alt-letters: dropped, never Esc
      {{13}, 0, 1},                              // Alt-Enter
      {{0x00E9}, 0, 1},
      {{'[', '1', ';', '3', 'A', 'z'}, 0, 5},    // an unknown CSI sequence, dropped whole
      {{'[', '2', '0', '0', '~'}, 0, 5},
      {{'[', '1', ';'}, 0, 3},                   // cut short: what came is dropped
      {{'['}, 0, 1},
      {{'O', 'P', 'q'}, 0, 2},                   // SS3 and its final
      {{'O'}, 0, 1},
  };
  for (const auto& c : cases) {
    const keys::EscapeResult r = keys::decodeEscape(c.following);
    EXPECT_EQ(r.key, c.key) << ::testing::PrintToString(c.following);
    EXPECT_EQ(r.used, c.used) << ::testing::PrintToString(c.following);
  }
}

}  // namespace
