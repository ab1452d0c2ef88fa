#include "platform/terminal.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using terminal::CellStyle;
using terminal::CursorLook;
using terminal::styleFor;

// curses colour numbers
constexpr int black = 0, red = 1, yellow = 3, blue = 4, cyan = 6, white = 7;

TEST(TerminalTest, ColourStyles) {
  const struct {
    uint8_t attr;
    int colours;
    int fg, bg;
    bool bold, blink;
  } cases[] = {
      {0x07, 16, white, black, false, false},
      {0x1E, 16, yellow + 8, blue, false, false},
      {0x4E, 16, yellow + 8, red, false, false},
      {0x70, 16, black, white, false, false},
      {0x30, 16, black, cyan, false, false},
      {0x0F, 16, white + 8, black, false, false},
      {0x08, 16, black + 8, black, false, false},  // dark grey is no blank
      {0xF0, 16, black, white, false, true},       // bit 7 blinks, background stays 7
      {0x1E, 8, yellow, blue, true, false},        // bright as bold
      {0x19, 8, blue, blue, true, false},          // light blue on blue stays visible
      {0x08, 8, white, black, false, false},       // dark grey on black: pair 0 is not ours
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << int(c.attr) << " with " << std::dec << c.colours);
    const CellStyle s = styleFor(c.attr, c.colours);
    EXPECT_EQ(s.foreground, c.fg);
    EXPECT_EQ(s.background, c.bg);
    EXPECT_EQ(s.bold, c.bold);
    EXPECT_EQ(s.blink, c.blink);
    EXPECT_FALSE(s.blank);
    EXPECT_FALSE(s.reverse || s.underline);
  }
}

// Whatever the attribute, the colour pair is one the presenter set up (never 0,
// the terminal's own), and text that cannot be seen is a blank.
TEST(TerminalTest, EveryAttributeGetsAPairOfItsOwn) {
  for (int colours : {8, 16}) {
    for (int a = 0; a < 256; ++a) {
      const CellStyle s = styleFor(static_cast<uint8_t>(a), colours);
      const int pair = s.background * colours + s.foreground;
      EXPECT_GT(pair, 0) << a;
      EXPECT_LT(pair, 8 * colours) << a;
      EXPECT_LT(s.foreground, colours);
      if (s.foreground == s.background) {
        EXPECT_TRUE(s.bold) << a;
      }
    }
    EXPECT_TRUE(styleFor(0x00, colours).blank);
    EXPECT_TRUE(styleFor(0x77, colours).blank);
    EXPECT_TRUE(styleFor(0x11, colours).blank);
  }
}

TEST(TerminalTest, MonochromeStyles) {
  const struct {
    uint8_t attr;
    bool reverse, bold, underline, blink, blank;
  } cases[] = {
      {0x07, false, false, false, false, false},
      {0x70, true, false, false, false, false},
      {0x0F, false, true, false, false, false},
      {0x01, false, false, true, false, false},
      {0x09, false, true, true, false, false},
      {0x71, true, false, false, false, false},  // underline only on black
      {0x87, false, false, false, true, false},
      {0xF0, true, false, false, true, false},
      {0x1F, true, true, false, false, false},
      {0x00, false, false, false, false, true},
      {0x80, false, false, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << int(c.attr));
    const CellStyle s = styleFor(c.attr, 0);
    EXPECT_EQ(s.reverse, c.reverse);
    EXPECT_EQ(s.bold, c.bold);
    EXPECT_EQ(s.underline, c.underline);
    EXPECT_EQ(s.blink, c.blink);
    EXPECT_EQ(s.blank, c.blank);
  }
}

TEST(TerminalTest, CursorLooks) {
  const struct {
    uint16_t shape;
    CursorLook look;
  } cases[] = {
      {0x2607, CursorLook::hidden},    {0x2000, CursorLook::hidden},
      {0x0706, CursorLook::hidden},    // first line below the last
      {0x0607, CursorLook::underline}, {0x0507, CursorLook::underline},
      {0x0707, CursorLook::underline}, {0x0407, CursorLook::block},
      {0x0007, CursorLook::block},
  };
  for (const auto& c : cases)
    EXPECT_EQ(terminal::cursorLook(c.shape), c.look) << std::hex << c.shape;
}

// A signal ignored at the start (nohup, a script's background job) stays
// ignored; the others get the handler that gives the terminal back.
TEST(TerminalDeathTest, SignalsIgnoredAtTheStartStayIgnored) {
  EXPECT_EXIT(
      {
        ::signal(SIGHUP, SIG_IGN);
        ::signal(SIGINT, SIG_IGN);
        ::signal(SIGTERM, SIG_DFL);
        terminal::installSignalHandlers();
        ::raise(SIGHUP);
        ::raise(SIGINT);
        struct sigaction term {};
        ::sigaction(SIGTERM, nullptr, &term);
        ::_exit(term.sa_handler != SIG_DFL && term.sa_handler != SIG_IGN ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
