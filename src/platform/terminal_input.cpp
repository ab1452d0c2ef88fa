#include "platform/terminal.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/keys.h"
#include "platform/terminal_parts.h"

// curses last, without its function-like macros (erase, move, timeout, ...).
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>
#undef columns
#undef lines

// The presenter's input: finds the terminal's key sequences and decodes what it
// sends into the console's key convention.
namespace terminal {
namespace {

using detail::capability;
using detail::nowNs;

constexpr int64_t presentIntervalNs = 50'000'000;  // keyWaiting presents at most this often
constexpr int64_t pollIntervalNs = 250'000;  // keyWaiting asks the terminal at most this often
constexpr size_t escapeLookahead = 16;      // input gathered after an Esc, at most
constexpr int deadReadLimit = 50;           // failed blocking reads before the terminal counts as gone

// A key code the terminal's description made up for a key ncurses numbers itself.
struct KeyAlias {
  int code;  // the code get_wch returns
  int key;   // the ncurses key it stands for (KEY_BTAB, ...)
};

// The input's state.
struct Input {
  // Key codes ncurses gives no fixed number: looked up or defined at start.
  int ctrlLeftCode = 0;              // Ctrl-Left, 0 when the terminal has none
  int ctrlRightCode = 0;             // Ctrl-Right
  int ctrlPgUpCode = 0;              // Ctrl-PgUp
  int ctrlPgDnCode = 0;              // Ctrl-PgDn
  int nextFreeCode = KEY_MAX + 1;    // where the search for an unused key code goes on
  KeyAlias aliases[32] = {};         // terminal-specific codes of keys with a fixed code
  size_t aliasCount = 0;             // entries of aliases in use

  std::deque<int> raw;               // input read ahead: characters, or keys::keyCodeBase + key code
  std::deque<int> typedBytes;        // the further bytes of a character typed in a multi-byte page
  int waitingKey = 0;                // a key keyWaiting took, kept for readKey (0: none)
  int inputDelay = -2;               // the wtimeout in force (-1 wait, 0 poll; -2 not set)
  int deadReads = 0;                 // failed blocking reads in a row
  int64_t lastPollNs = 0;            // when keyWaiting last asked the terminal
  int clickColumn = 0, clickRow = 0; // the cell (from 1) of the last left-button press
};

Input T;

// A key code no key of this terminal uses, 0 when none is left.
int freeKeyCode() {
  for (int c = T.nextFreeCode; c < KEY_MAX + 4096; ++c) {
    if (keyname(c) == nullptr && has_key(c) == FALSE) {
      T.nextFreeCode = c + 1;
      return c;
    }
  }
  return 0;
}

// The key code of a key that ncurses numbers per terminal: the one of its terminfo
// capability, else that of the xterm sequence, which is added to ncurses' key
// table when it is missing. 0 when neither can be had.
int findKey(const char* cap, const char* sequence) {
  const std::string s = capability(cap);
  if (!s.empty()) {
    const int code = key_defined(s.c_str());
    if (code > 0) return code;
  }
  int code = key_defined(sequence);
  if (code > 0) return code;
  if (code < 0) return 0;  // the sequence begins another key: leave it alone
  code = freeKeyCode();
  if (code == 0 || define_key(sequence, code) != OK) return 0;
  return code;
}

// Adds an xterm sequence for a key with a fixed code when the terminal lacks it.
// A description may give the sequence a name of its own (the Linux console's
// kcbt2 is ESC [ Z): that code is then read as the key.
void addKey(const char* sequence, int code) {
  const int found = key_defined(sequence);
  if (found == 0) {
    define_key(sequence, code);
  } else if (found > KEY_MAX && T.aliasCount < std::size(T.aliases)) {
    T.aliases[T.aliasCount++] = KeyAlias{found, code};
  }
}

void setUpKeys() {
  T.aliasCount = 0;
  T.ctrlLeftCode = findKey("kLFT5", "\033[1;5D");
  T.ctrlRightCode = findKey("kRIT5", "\033[1;5C");
  T.ctrlPgUpCode = findKey("kPRV5", "\033[5;5~");
  T.ctrlPgDnCode = findKey("kNXT5", "\033[6;5~");
  // The sequences of xterm and its followers, for descriptions that lack them.
  static const struct {
    const char* sequence;
    int code;
  } xtermKeys[] = {
      {"\033[1~", KEY_HOME},     {"\033[4~", KEY_END},      {"\033OH", KEY_HOME},
      {"\033OF", KEY_END},       {"\033[H", KEY_HOME},      {"\033[F", KEY_END},
      {"\033OM", KEY_ENTER},     {"\033[Z", KEY_BTAB},      {"\033[2~", KEY_IC},
      {"\033[3~", KEY_DC},       {"\033[5~", KEY_PPAGE},    {"\033[6~", KEY_NPAGE},
      {"\033[A", KEY_UP},        {"\033[B", KEY_DOWN},      {"\033[C", KEY_RIGHT},
      {"\033[D", KEY_LEFT},      {"\033OA", KEY_UP},        {"\033OB", KEY_DOWN},
      {"\033OC", KEY_RIGHT},     {"\033OD", KEY_LEFT},      {"\033OP", KEY_F(1)},
      {"\033OQ", KEY_F(2)},      {"\033OR", KEY_F(3)},      {"\033OS", KEY_F(4)},
      {"\033[15~", KEY_F(5)},    {"\033[17~", KEY_F(6)},    {"\033[18~", KEY_F(7)},
      {"\033[19~", KEY_F(8)},    {"\033[20~", KEY_F(9)},    {"\033[21~", KEY_F(10)},
  };
  for (const auto& k : xtermKeys) addKey(k.sequence, k.code);
}

// The console key for a curses key code; 0 for one with no meaning here.
int forKeyCode(int code) {
  for (size_t i = 0; i < T.aliasCount; ++i)
    if (T.aliases[i].code == code) code = T.aliases[i].key;
  if (code >= KEY_F(1) && code <= KEY_F(10)) return console::keyF1 + code - KEY_F(1);
  switch (code) {
    case KEY_UP: return console::keyUp;
    case KEY_DOWN: return console::keyDown;
    case KEY_LEFT: return console::keyLeft;
    case KEY_RIGHT: return console::keyRight;
    case KEY_HOME: case KEY_A1: case KEY_FIND: return console::keyHome;
    case KEY_END: case KEY_C1: case KEY_SELECT: return console::keyEnd;
    case KEY_PPAGE: case KEY_A3: return console::keyPgUp;
    case KEY_NPAGE: case KEY_C3: return console::keyPgDn;
    case KEY_IC: return console::keyIns;
    case KEY_DC: return console::keyDel;
    case KEY_BTAB: return console::keyShiftTab;
    case KEY_ENTER: return console::keyEnter;
    case KEY_BACKSPACE: return console::keyBackspace;
    default: break;
  }
  if (code == T.ctrlLeftCode) return console::keyCtrlLeft;
  if (code == T.ctrlRightCode) return console::keyCtrlRight;
  if (code == T.ctrlPgUpCode) return console::keyCtrlPgUp;
  if (code == T.ctrlPgDnCode) return console::keyCtrlPgDn;
  return 0;
}

void setInputDelay(int delay) {
  if (T.inputDelay != delay) wtimeout(stdscr, delay);
  T.inputDelay = delay;
}

// One item from the terminal itself: a character, keys::keyCodeBase + a key code,
// or -1 when nothing came (at once, or, when waiting, because the read failed).
int readTerminal(bool wait) {
  setInputDelay(wait ? -1 : 0);
  wint_t ch = 0;
  const int status = wget_wch(stdscr, &ch);
  if (status == ERR) return -1;
  if (status == KEY_CODE_YES) return keys::keyCodeBase + static_cast<int>(ch);
  return static_cast<int>(ch);
}

// The next item of input: what was read ahead first.
int readInput(bool wait) {
  if (!T.raw.empty()) {
    const int item = T.raw.front();
    T.raw.pop_front();
    return item;
  }
  return readTerminal(wait);
}

// Decodes the next key. Returns the console key; 0 when what came means nothing
// (a dropped key, a resize, which is presented at once); -1 when nothing came.
int nextKey(bool wait) {
  if (!T.typedBytes.empty()) {
    const int b = T.typedBytes.front();
    T.typedBytes.pop_front();
    return b;
  }
  const int item = readInput(wait);
  if (item < 0) return -1;
  if (item >= keys::keyCodeBase) {
    if (item - keys::keyCodeBase == KEY_RESIZE) {
      detail::redrawAll();
      return console::keyResize;
    }
    if (item - keys::keyCodeBase == KEY_MOUSE) {
      MEVENT ev{};
      if (getmouse(&ev) != OK) return 0;
      if (ev.bstate & BUTTON4_PRESSED) return console::keyWheelUp;
      if (ev.bstate & BUTTON5_PRESSED) return console::keyWheelDown;
      if (!(ev.bstate & BUTTON1_PRESSED) || ev.x < 0 || ev.y < 0) return 0;
      T.clickColumn = ev.x + 1;
      T.clickRow = ev.y + 1;
      return console::keyClick;
    }
    return forKeyCode(item - keys::keyCodeBase);
  }
  if (item >= 0x80 && codepage::multiByte()) {
    // A character of a multi-byte page arrives as its bytes, one key each.
    std::string bytes;
    if (!codepage::encodeChar(static_cast<char32_t>(item), bytes) || bytes.empty()) return 0;
    for (size_t i = 1; i < bytes.size(); ++i) T.typedBytes.push_back(static_cast<uint8_t>(bytes[i]));
    return static_cast<uint8_t>(bytes[0]);
  }
  if (item != console::keyEsc) return keys::forCharacter(static_cast<char32_t>(item));
  // An Esc: whatever arrived with it decides whether it is Esc or an Alt-key.
  while (T.raw.size() < escapeLookahead && (T.raw.empty() || T.raw.back() < keys::keyCodeBase)) {
    const int more = readTerminal(false);
    if (more < 0) break;
    T.raw.push_back(more);
  }
  const std::vector<int> following(T.raw.begin(), T.raw.end());
  const keys::EscapeResult r = keys::decodeEscape(following);
  for (size_t i = 0; i < r.used; ++i) T.raw.pop_front();
  return r.key;
}

}  // namespace

void detail::startInput() {
  setUpKeys();
  T.inputDelay = -2;
  T.raw.clear();
  T.typedBytes.clear();
  T.waitingKey = 0;
  T.deadReads = 0;
}

void lastClick(int& column, int& row) {
  column = T.clickColumn;
  row = T.clickRow;
}

int readKey() {
  if (!detail::sessionActive()) return console::keyEsc;
  if (T.waitingKey != 0) {
    const int key = T.waitingKey;
    T.waitingKey = 0;
    return key;
  }
  detail::presentNow();
  for (;;) {
    const int key = nextKey(true);
    if (key > 0) {
      T.deadReads = 0;
      return key;
    }
    // A terminal that keeps failing reads is gone: Esc leads the program out.
    if (key < 0 && ++T.deadReads >= deadReadLimit) return console::keyEsc;
  }
}

bool keyWaiting() {
  if (!detail::sessionActive()) return false;
  if (T.waitingKey != 0) return true;
  // Asking ncurses costs about a microsecond; a search polls after every block,
  // so ask at most every quarter millisecond (no one types faster).
  const int64_t now = nowNs();
  if (now - T.lastPollNs < pollIntervalNs) return false;
  T.lastPollNs = now;
  if (now - detail::lastPresentNs() >= presentIntervalNs) detail::presentNow();
  for (;;) {
    const int key = nextKey(false);
    if (key < 0) return false;
    if (key > 0) {
      T.waitingKey = key;
      return true;
    }
  }
}

}  // namespace terminal
