// The memo window's document is a list of sections, one per memo field: a
// heading line, then the body: the wrapped lines of a text memo (and the cut
// notice of one cut at memo::maxMemoText), or one line for a memo that is no
// text. A line is named by its section and its number there (0: the heading).
//
// Wrapping is a step from one line's start to the next (wrapLine), so no line can
// be found without the lines before it. Each text section keeps the start of
// every 256th line it has passed ("marks") and its frontier, the first line not
// yet reached; the window only ever moves over lines it has reached, step by step
// (Down, PgDn) or by scanning on to the end (End). The start of line k is then
// found from mark k / 256 in at most 255 steps. The text is read through one
// buffer of 64 KiB, reloaded at the line wanted when that line is not in it.
//
// Cost: a draw wraps its rows (and at most 255 lines to find its top); Down, Up,
// PgUp and PgDn move over lines already counted or count the few they pass; End
// wraps the whole text once (16 MiB at most), and never again. Memory: the
// buffer and 8 bytes per 256 lines.
#include "view/memowin.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/console.h"
#include "state/state.h"
#include "table/table.h"
#include "tui/msgbox.h"
#include "tui/popup.h"
#include "tui/screen.h"
#include "view/frame.h"

namespace view {
namespace {

constexpr int64_t markEvery = 256;  // lines between two marks
constexpr size_t bufferSize = 65536;  // bytes of memo text read at a time
constexpr int tabStop = 8;

bool isBlank(unsigned char b) { return b == ' ' || b == '\t'; }

// One memo field's part of the document.
struct Section {
  int field = 0;                 // the field
  std::string name;              // its name
  memo::Memo memo;               // its memo
  bool text = false;             // body of wrapped text lines; else one line (message)
  std::string message;           // the line of a section that is no text
  std::vector<int64_t> marks{0}; // marks[k]: text position of line k * markEvery
  int64_t reached = 0;           // lines known to exist: 0 .. reached - 1
  int64_t frontier = 0;          // text position of line `reached`
  bool complete = false;         // the frontier is the text's end: it has `reached` lines
  bool cut = false;              // when complete: the memo was cut (one more line, the notice)
};

// A line of the document.
struct Line {
  int section;   // index into sections
  int64_t line;  // 0: heading; 1 ..: body line line - 1
};

// The open window.
struct MemoWindow {
  bool open = false;               // between openMemoWindow and closeMemoWindow
  std::vector<Section> sections;   // one per memo field of the record
  Line top{0, 0};                  // first line shown
  int width = 1;                   // columns of the inner window
  int rows = 1;                    // rows of the inner window
  std::vector<unsigned char> buf;  // memo text read ahead
  int bufSection = -1;             // the section buf holds text of, -1 for none
  int64_t bufStart = 0;            // text position of buf[0]
  size_t bufFill = 0;              // bytes of buf that are valid
  bool bufEnds = false;            // the text ends after them
  bool shortRead = false;          // a line counted before is gone: the memo file shrank
  search::MemoMark marks[2];       // a search hit's texts in the memos, drawn in the hit colour
};

MemoWindow W;

// The text of section s ended before a line it had counted (its memo file
// shrank): its lines are counted again, from what the file holds now.
void countAgain(int s) {
  Section& sec = W.sections[static_cast<size_t>(s)];
  sec.marks.assign(1, 0);
  sec.reached = 0;
  sec.frontier = 0;
  sec.complete = false;
  sec.cut = false;
  W.bufSection = -1;
  W.shortRead = true;
}

// Bytes from text position pos of section s: at least need of them unless the
// text ends first. Sets avail and ends; returns where they stand.
const unsigned char* textAt(int s, int64_t pos, size_t need, size_t& avail, bool& ends) {
  const bool inside = W.bufSection == s && pos >= W.bufStart &&
                      pos <= W.bufStart + static_cast<int64_t>(W.bufFill) &&
                      (W.bufEnds || pos + static_cast<int64_t>(need) <=
                                        W.bufStart + static_cast<int64_t>(W.bufFill));
  if (!inside) {
    W.buf.resize(bufferSize);
    W.bufSection = s;
    W.bufStart = pos;
    W.bufFill = memo::readMemo(W.sections[static_cast<size_t>(s)].memo, pos, W.buf.data(), W.buf.size());
    W.bufEnds = W.bufFill < W.buf.size();
  }
  const size_t offset = static_cast<size_t>(pos - W.bufStart);
  avail = W.bufFill - offset;
  ends = W.bufEnds;
  return W.buf.data() + offset;
}

// The line of section s that starts at text position pos: its shown bytes and
// the next line's position. At the text's end (or past it) shown is 0 and next
// is pos.
LineBreak lineAt(int s, int64_t pos, bool& atEnd) {
  size_t avail = 0;
  bool ends = false;
  const unsigned char* p = textAt(s, pos, 4 * static_cast<size_t>(W.width) + 3, avail, ends);
  atEnd = ends && avail == 0;
  if (atEnd) return LineBreak{0, 0};
  return wrapLine(p, avail, W.width);
}

// Counts the lines of section s until line `line` is reached or the text ends.
void reachLine(int s, int64_t line) {
  Section& sec = W.sections[static_cast<size_t>(s)];
  while (!sec.complete && sec.reached <= line) {
    bool atEnd = false;
    const LineBreak b = lineAt(s, sec.frontier, atEnd);
    if (atEnd) {
      sec.complete = true;
      sec.cut = memo::memoCut(sec.memo, sec.frontier);  // the frontier is the text's length
      break;
    }
    sec.frontier += static_cast<int64_t>(b.next);
    ++sec.reached;
    if (sec.reached % markEvery == 0) sec.marks.push_back(sec.frontier);
  }
}

// Lines of the body of section s that exist, counting on up to `atLeast`.
int64_t bodyLines(int s, int64_t atLeast) {
  Section& sec = W.sections[static_cast<size_t>(s)];
  if (!sec.text) return 1;
  reachLine(s, atLeast);
  return sec.reached + (sec.complete && sec.cut ? 1 : 0);
}

bool exists(const Line& l) {
  if (l.section < 0 || l.section >= static_cast<int>(W.sections.size()) || l.line < 0) return false;
  return l.line == 0 || l.line - 1 < bodyLines(l.section, l.line - 1);
}

bool nextLine(Line& l) {
  Line n{l.section, l.line + 1};
  if (!exists(n)) n = Line{l.section + 1, 0};
  if (!exists(n)) return false;
  l = n;
  return true;
}

bool previousLine(Line& l) {
  if (l.line > 0) {
    --l.line;
    return true;
  }
  if (l.section == 0) return false;
  --l.section;
  l.line = bodyLines(l.section, INT64_MAX);  // the whole section, to its last line
  return true;
}

// Text position of body line k of text section s. REQUIRES: k < reached.
int64_t lineStart(int s, int64_t k) {
  const Section& sec = W.sections[static_cast<size_t>(s)];
  int64_t pos = sec.marks[static_cast<size_t>(k / markEvery)];
  for (int64_t i = k / markEvery * markEvery; i < k; ++i) {
    bool atEnd = false;
    const LineBreak b = lineAt(s, pos, atEnd);
    if (atEnd) {  // the file shrank under the window
      countAgain(s);
      break;
    }
    pos += static_cast<int64_t>(b.next);
  }
  return pos;
}

// Bytes of a line drawn in the hit colour: line positions from ... to - 1.
struct Span {
  int64_t from = 0, to = 0;
};

// Writes one text line into row y as characters of the table's code page, tabs
// to the next multiple of 8 cells; the bytes of the two spans in hitAttr.
void drawTextLine(int y, const unsigned char* p, size_t n, uint8_t attr, const Span (&hits)[2], uint8_t hitAttr) {
  const std::string_view text(reinterpret_cast<const char*>(p), n);
  std::string shown;      // the characters of the run of one colour under way
  uint8_t shownAttr = attr;
  int shownCol = 0;       // its first cell
  int col = 0;
  for (size_t i = 0; i < n && col < W.width;) {
    const auto in = [&](const Span& s) { return static_cast<int64_t>(i) >= s.from && static_cast<int64_t>(i) < s.to; };
    const uint8_t a = in(hits[0]) || in(hits[1]) ? hitAttr : attr;
    if (a != shownAttr && !shown.empty()) {
      tui::writeDataAt(1 + shownCol, y, shown, shownAttr);
      shown.clear();
    }
    if (shown.empty()) {
      shownAttr = a;
      shownCol = col;
    }
    if (p[i] == '\t') {
      const int to = (col / tabStop + 1) * tabStop;
      shown.append(static_cast<size_t>(to - col), ' ');
      col = to;
      ++i;
      continue;
    }
    const codepage::TextChar c = codepage::nextChar(text, i);
    shown += text.substr(i, c.length);
    col += c.cells;
    i += c.length;
  }
  if (!shown.empty()) tui::writeDataAt(1 + shownCol, y, shown, shownAttr);
}

// Draws line l into row y. `pos` is the text position of a text line (-1: not
// known yet, found from the marks); afterwards it is the position of the line
// after it, so that a page is drawn from one start.
void drawLine(int y, const Line& l, int64_t& pos) {
  const state::ColourScheme& c = state::colours();
  const Section& sec = W.sections[static_cast<size_t>(l.section)];
  if (l.line == 0) {
    tui::writeDataAt(1, y, " " + sec.name + " ", c.dataAttr);
    pos = 0;  // the first body line starts the text
    return;
  }
  if (!sec.text) {
    tui::writeTextAt(1, y, sec.message, c.normalAttr);
    return;
  }
  const int64_t k = l.line - 1;
  if (k >= sec.reached) {
    tui::writeTextAt(1, y, memo::cutNotice, c.normalAttr);
    return;
  }
  if (pos < 0) pos = lineStart(l.section, k);
  bool atEnd = false;
  const LineBreak b = lineAt(l.section, pos, atEnd);
  if (atEnd) {  // a line counted before is no longer there
    countAgain(l.section);
    return;
  }
  size_t avail = 0;
  bool ends = false;
  const unsigned char* p = textAt(l.section, pos, b.shown, avail, ends);
  Span hits[2];
  for (int k = 0; k < 2; ++k) {
    const search::MemoMark& m = W.marks[k];
    if (m.field == 0 || m.field != sec.field) continue;
    hits[k] = Span{m.offset - pos, m.offset - pos + static_cast<int64_t>(m.length)};
  }
  drawTextLine(y, p, std::min(b.shown, avail), c.normalAttr, hits, c.hitAttr);
  pos += static_cast<int64_t>(b.next);
}

void toEnd();

// Draws the page from the top line. When a read comes up short the lines are
// counted again and the page drawn once more: from the same top while that line
// is still there, else as End shows it.
void draw() {
  for (int pass = 0; pass < 2; ++pass) {
    W.shortRead = false;
    console::setTextAttr(state::colours().normalAttr);
    console::clearWindow();
    Line l = W.top;
    int64_t pos = -1;
    for (int y = 1; y <= W.rows && !W.shortRead; ++y) {
      drawLine(y, l, pos);
      if (!nextLine(l)) break;
    }
    if (!W.shortRead) return;
    if (!exists(W.top)) toEnd();
  }
}

// True when a line follows the last one shown from top t.
bool moreBelow(Line t) {
  for (int i = 0; i < W.rows; ++i)
    if (!nextLine(t)) return false;
  return true;
}

void scrollDown(int lines) {
  for (int i = 0; i < lines && moreBelow(W.top); ++i) nextLine(W.top);
}

void scrollUp(int lines) {
  for (int i = 0; i < lines && previousLine(W.top); ++i) {
  }
}

void toEnd() {
  Line last{static_cast<int>(W.sections.size()) - 1, 0};
  last.line = bodyLines(last.section, INT64_MAX);
  W.top = last;
  scrollUp(W.rows - 1);
}

// Takes the size of the inner window in force and writes the keys on the middle
// of the bottom frame line (the short form where the long one does not fit).
// A new width wraps every text anew: the lines are counted again and the top
// goes to the heading of the memo it was in.
void layOut() {
  const console::WindowBounds inner = console::windowBounds();
  const int width = std::max(1, inner.right - inner.left + 1);
  if (width != W.width) {
    for (size_t s = 0; s < W.sections.size(); ++s) {
      countAgain(static_cast<int>(s));
      W.shortRead = false;
    }
    W.top.line = 0;
  }
  W.width = width;
  W.rows = std::max(1, inner.bottom - inner.top + 1);
  std::string keys = " Esc=Close  F5=Print  \x18\x19 PgUp PgDn Home End ";
  if (static_cast<int>(keys.size()) > W.width) keys = " Esc=Close  F5=Print ";
  tui::growWindow();
  tui::writeTextAt((W.width + 2 - static_cast<int>(keys.size())) / 2 + 1, W.rows + 2, keys, state::colours().normalAttr);
  console::windowBounds() = inner;
}

}  // namespace

LineBreak wrapLine(const unsigned char* p, size_t avail, int width) {
  const std::string_view text(reinterpret_cast<const char*>(p), avail);
  const bool oneByteChars = !codepage::multiByte();  // every byte one character of one cell
  int col = 0;
  size_t lastBlank = avail;  // none yet
  for (size_t i = 0; i < avail;) {
    const bool mayEnd = p[i] == '\n' || p[i] == '\r' || p[i] == 0x8D;
    const int end = mayEnd ? memo::lineEndLength(p + i, avail - i) : 0;
    if (end > 0) return LineBreak{i, i + static_cast<size_t>(end)};
    const bool blank = isBlank(p[i]);
    const codepage::TextChar c = blank || oneByteChars ? codepage::TextChar{1, U' ', 1}
                                                       : codepage::nextChar(text, i);
    const int w = p[i] == '\t' ? tabStop - col % tabStop : c.cells;
    if (col + w > width) {
      if (blank) {
        size_t next = i + 1;
        if (next < avail) next += static_cast<size_t>(memo::lineEndLength(p + next, avail - next));
        return LineBreak{i, next};
      }
      if (lastBlank < avail) return LineBreak{lastBlank, lastBlank + 1};
      if (i == 0) return LineBreak{c.length, c.length};  // a wide character on a window of 1
      return LineBreak{i, i};
    }
    if (blank) lastBlank = i;
    col += w;
    i += c.length;
  }
  return LineBreak{avail, avail};
}

bool openMemoWindow(const table::Table& tb, int32_t n) {
  closeMemoWindow();
  const char* refusal = nullptr;
  if (!tb.hasMemoFields())
    refusal = " This table has no memo fields ";
  else if (tb.memo.state == memo::FileState::absent)
    refusal = " This table has no memo file ";
  else if (tb.memo.state == memo::FileState::unreadable)
    refusal = " The memo file cannot be read ";
  if (refusal) {
    tui::messageBox(refusal, "Memo");
    return false;
  }
  const table::TableInfo& t = tb.tableInfo();
  for (int f = 1; f <= t.fieldCount; ++f) {
    const table::FieldDesc& d = tb.field(f);
    if (!memo::isMemoField(d.fieldType, t.version)) continue;
    Section s;
    s.field = f;
    s.name = d.fieldName;
    s.memo = table::memoOfField(tb, f);
    s.text = d.fieldType == 'M' && (s.memo.status == memo::Status::ok || s.memo.status == memo::Status::none);
    if (!s.text) s.message = memo::shownValue(s.memo, d.fieldType, 0);
    W.sections.push_back(std::move(s));
  }
  const uint8_t attr = state::colours().normalAttr;
  const std::string title = "Memos of record " + std::to_string(n);
  // The page area and the separators, on every size.
  tui::openPopupAt([] { return tui::Rect{1, 2, console::screenColumns(), console::screenRows() - 1}; }, title, attr,
                   attr);
  W.top = Line{0, 0};
  layOut();
  W.open = true;
  return true;
}

void showMemoHit(const search::MemoMark& first, const search::MemoMark& second) {
  W.marks[0] = first;
  W.marks[1] = second;
  const search::MemoMark& m = first.field != 0 ? first : second;
  for (int s = 0; s < static_cast<int>(W.sections.size()); ++s) {
    Section& sec = W.sections[static_cast<size_t>(s)];
    if (m.field == 0 || sec.field != m.field || !sec.text) continue;
    // The line that holds the mark's first byte: the last one that starts at or before it.
    while (!sec.complete && sec.frontier <= m.offset) reachLine(s, sec.reached);
    const int64_t line = std::max<int64_t>(sec.reached - 1, 0);
    W.top = Line{s, line + 1};
    scrollUp(static_cast<int>(std::min<int64_t>(line + 1, W.rows / 3)));
    return;
  }
}

MemoAction runMemoWindow() {
  for (;;) {
    // The window's size as it is now: a resize, here or under a box over it.
    const console::WindowBounds& inner = console::windowBounds();
    if (inner.right - inner.left + 1 != W.width || inner.bottom - inner.top + 1 != W.rows) layOut();
    const int page = std::max(W.rows - 1, 1);
    draw();
    switch (console::readKey()) {
      case console::keyResize: layOut(); break;
      case console::keyEsc:
      case console::keyEnter: return MemoAction::close;
      case console::keyUp: scrollUp(1); break;
      case console::keyDown: scrollDown(1); break;
      case console::keyPgUp: scrollUp(page); break;
      case console::keyPgDn: scrollDown(page); break;
      case console::keyHome: W.top = Line{0, 0}; break;
      case console::keyEnd: toEnd(); break;
      case console::keyF5: return MemoAction::print;
      default: break;
    }
  }
}

void closeMemoWindow() {
  if (W.open) tui::closePopup();
  W = MemoWindow{};
}

}  // namespace view
