#include "platform/terminal.h"

#include <algorithm>
#include <cwchar>
#include <vector>

#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/terminal_parts.h"

// curses last, without its function-like macros (erase, move, timeout, ...).
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>
#undef columns
#undef lines

// The presenter's output: draws the console's grid on the terminal, changed cells
// only, each cell's glyph (code page 437 for the program's own drawing, the
// character it holds for text), the palette and the cursor shape. A wide
// character is drawn from its left cell when the right half stands beside it,
// else as a blank; a changed half redraws both.
namespace terminal {
namespace {

using detail::unpadded;
using detail::writeAll;

// One drawn cell's text: a spacing glyph, or a blank carrying a combining one.
struct GlyphText {
  wchar_t text[3];  // zero-terminated
};

// The output's state.
struct Output {
  int colours = 0;                   // 16, 8, or 0 for no colours
  std::string cursorStyle;           // the terminal's Ss (cursor style), empty when it has none
  std::vector<console::Cell> shown;  // the grid as last presented
  int shownColumns = 0;              // its size
  int shownRows = 0;
  bool shownMono = false;            // presented in monochrome
  bool fullRedraw = true;            // redraw every cell next time (start, resize, mode change)
  int shownCursor = -1;              // CursorLook last applied, -1 for none yet
  int64_t lastPresentNs = 0;         // when present() last ran
  bool ownMade = false;              // ownGlyphs has been made
  GlyphText ownGlyphs[256] = {};     // text drawn for each byte of the program's own drawing
};

Output T;

// The text drawn for one glyph standing in one cell. A glyph the locale gives no
// single column is shown as "?", a combining one on a blank, the soft hyphen
// (which some terminals draw in no column at all) as a hyphen.
GlyphText narrowText(char32_t glyph) {
  wchar_t g = static_cast<wchar_t>(glyph);
  if (g == 0x00AD) g = L'-';
  const int width = wcwidth(g);
  if (width == 1) return GlyphText{{g, 0, 0}};
  if (width == 0) return GlyphText{{L' ', g, 0}};
  return GlyphText{{L'?', 0, 0}};
}

// Makes the text drawn for each byte of the program's own drawing: code page 437.
void makeOwnGlyphs() {
  for (int b = 0; b < 256; ++b) T.ownGlyphs[b] = narrowText(codepage::ownGlyph(static_cast<unsigned char>(b)));
  T.ownMade = true;
}

// The text of a cell. `pairs` tells that the cell is the left half of a wide
// character whose right half stands beside it on the row.
GlyphText cellText(const console::Cell& cell, bool pairs) {
  if (cell.glyph == 0) return T.ownGlyphs[cell.ch];
  if (cell.glyph == console::rightHalf) return GlyphText{{L' ', 0, 0}};
  if (wcwidth(static_cast<wchar_t>(cell.glyph)) == 2)  // a blank when half of it is covered
    return GlyphText{{pairs ? static_cast<wchar_t>(cell.glyph) : L' ', 0, 0}};
  return narrowText(cell.glyph);
}

void makeCell(cchar_t& out, const console::Cell& cell, bool mono, bool pairs = false) {
  const CellStyle s = styleFor(cell.attr, mono ? 0 : T.colours);
  attr_t a = A_NORMAL;
  if (s.bold) a |= A_BOLD;
  if (s.blink) a |= A_BLINK;
  if (s.reverse) a |= A_REVERSE;
  if (s.underline) a |= A_UNDERLINE;
  const short pair = mono ? 0 : static_cast<short>(s.background * T.colours + s.foreground);
  static const wchar_t blank[2] = {L' ', 0};
  const GlyphText text = cellText(cell, pairs);
  setcchar(&out, s.blank ? blank : text.text, a, pair, nullptr);
}

bool sameCell(const console::Cell& a, const console::Cell& b) {
  return a.ch == b.ch && a.attr == b.attr && a.glyph == b.glyph;
}

// A cell that is the left half of a wide character.
bool wideLeft(const console::Cell* row, int c, int columns) {
  return row[c].glyph != 0 && row[c].glyph != console::rightHalf && c + 1 < columns &&
         row[c + 1].glyph == console::rightHalf;
}

void initColours() {
  T.colours = 0;
  if (!has_colors() || start_color() == ERR) return;
  if (COLORS >= 16 && COLOR_PAIRS >= 128)
    T.colours = 16;
  else if (COLORS >= 8 && COLOR_PAIRS >= 64)
    T.colours = 8;
  else
    return;
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < T.colours; ++fg)
      if (bg != 0 || fg != 0)
        init_pair(static_cast<short>(bg * T.colours + fg), static_cast<short>(fg),
                  static_cast<short>(bg));
}

// Shows the cursor as the console's shape asks, at its cell.
void applyCursor(CursorLook look) {
  if (static_cast<int>(look) == T.shownCursor) return;
  if (look == CursorLook::hidden) {
    curs_set(0);
  } else if (!T.cursorStyle.empty()) {
    if (T.shownCursor == -1 || T.shownCursor == static_cast<int>(CursorLook::hidden)) curs_set(1);
    // DECSCUSR: 1 blinking block, 3 blinking underline, like the PC's cursor.
    const std::string s = unpadded(tiparm(T.cursorStyle.c_str(), look == CursorLook::block ? 1 : 3));
    writeAll(s.data(), s.size());
  } else {
    curs_set(look == CursorLook::block ? 2 : 1);
  }
  T.shownCursor = static_cast<int>(look);
}

}  // namespace

namespace detail {

int startOutput(const std::string& cursorStyle) {
  T.cursorStyle = cursorStyle;
  initColours();
  T.fullRedraw = true;
  T.shownCursor = -1;
  if (!T.ownMade) makeOwnGlyphs();
  return T.colours;
}

void redrawAll() { T.fullRedraw = true; }

int64_t lastPresentNs() { return T.lastPresentNs; }

void presentNow() {
  if (!sessionActive()) return;
  T.lastPresentNs = nowNs();
  const int columns = console::screenColumns();
  const int rows = console::screenRows();
  const console::Cell* grid = console::cells();
  if (grid == nullptr || columns <= 0 || rows <= 0) return;
  const bool mono = console::monochrome() || T.colours == 0;
  if (columns != T.shownColumns || rows != T.shownRows || mono != T.shownMono) T.fullRedraw = true;

  const bool full = T.fullRedraw;
  if (full) {
    T.shown.assign(static_cast<size_t>(columns) * rows, console::Cell{0, 0});
    T.shownColumns = columns;
    T.shownRows = rows;
    T.shownMono = mono;
    cchar_t background;
    makeCell(background, console::Cell{' ', 0x07}, mono);
    wbkgrndset(stdscr, &background);
    werase(stdscr);
    clearok(curscr, TRUE);  // the terminal may show anything after a resize
    T.fullRedraw = false;
  }

  // Only what fits the terminal is drawn; the rest waits for it to grow back.
  const int visibleColumns = std::min(columns, getmaxx(stdscr));
  const int visibleRows = std::min(rows, getmaxy(stdscr));
  cchar_t run[255];
  bool changed[256];
  for (int r = 0; r < visibleRows; ++r) {
    const console::Cell* src = grid + static_cast<size_t>(r) * columns;
    console::Cell* was = T.shown.data() + static_cast<size_t>(r) * columns;
    for (int c = 0; c < visibleColumns; ++c) changed[c] = full || !sameCell(src[c], was[c]);
    // The two halves of a wide character, now or as shown, are drawn together.
    for (int c = 0; c + 1 < visibleColumns; ++c)
      if ((changed[c] || changed[c + 1]) &&
          (wideLeft(src, c, visibleColumns) || wideLeft(was, c, visibleColumns)))
        changed[c] = changed[c + 1] = true;
    int c = 0;
    while (c < visibleColumns) {
      if (!changed[c]) {
        ++c;
        continue;
      }
      const int start = c;
      int n = 0;
      while (c < visibleColumns && changed[c]) {
        const bool pairs = wideLeft(src, c, visibleColumns) && changed[c + 1] &&
                           wcwidth(static_cast<wchar_t>(src[c].glyph)) == 2;
        makeCell(run[n++], src[c], mono, pairs);
        was[c] = src[c];
        ++c;
        if (pairs) {  // the wide character's element covers its right half
          was[c] = src[c];
          ++c;
        }
      }
      mvwadd_wchnstr(stdscr, r, start, run, n);
    }
  }

  CursorLook look = cursorLook(console::cursorShape());
  const int cursorColumn = console::cursorScreenColumn();
  const int cursorRow = console::cursorScreenRow();
  if (cursorColumn < 0 || cursorRow < 0 || cursorColumn >= visibleColumns || cursorRow >= visibleRows)
    look = CursorLook::hidden;
  if (look == CursorLook::hidden) {
    applyCursor(look);
  } else {
    wmove(stdscr, cursorRow, cursorColumn);
  }
  wnoutrefresh(stdscr);
  doupdate();
  if (look != CursorLook::hidden) applyCursor(look);
}

}  // namespace detail

// ---- Pure rules ------------------------------------------------------------------------

CellStyle styleFor(uint8_t attr, int colours) {
  CellStyle s{};
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  s.blink = (attr & 0x80) != 0;
  if (colours == 0) {
    if (fg == 0 && bg == 0) {
      s.blank = true;
      s.blink = false;
      return s;
    }
    s.reverse = bg != 0;
    s.bold = (fg & 8) != 0;
    s.underline = (fg & 7) == 1 && bg == 0;
    return s;
  }
  // CGA order (black, blue, green, cyan, red, magenta, brown, light grey) in curses colours.
  static constexpr int cga[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                 COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  s.background = cga[bg];
  if (colours >= 16) {
    s.foreground = cga[fg & 7] + (fg & 8);
  } else {
    s.foreground = cga[fg & 7];
    s.bold = (fg & 8) != 0;
    if (s.bold && s.foreground == COLOR_BLACK && s.background == COLOR_BLACK) {
      s.foreground = COLOR_WHITE;  // dark grey on black: pair 0 is the terminal's own
      s.bold = false;
    }
  }
  if (s.foreground == s.background && !s.bold) {
    s.blank = true;
    s.blink = false;
    s.foreground = s.background == COLOR_WHITE ? COLOR_BLACK : COLOR_WHITE;
  }
  return s;
}

CursorLook cursorLook(uint16_t shape) {
  const int first = shape >> 8;
  const int last = shape & 0xFF;
  if ((first & 0x20) != 0 || (first & 0x1F) > (last & 0x1F)) return CursorLook::hidden;
  return (last & 0x1F) - (first & 0x1F) >= 3 ? CursorLook::block : CursorLook::underline;
}

}  // namespace terminal
