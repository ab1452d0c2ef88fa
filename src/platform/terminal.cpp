#include "platform/terminal.h"

#include <langinfo.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <deque>
#include <vector>

#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/keys.h"

// curses last, without its function-like macros (erase, move, timeout, ...).
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>
#undef columns
#undef lines

namespace terminal {
namespace {

constexpr int escDelayMs = 25;              // how long a lone Esc waits for a sequence
constexpr int64_t presentIntervalNs = 50'000'000;  // keyWaiting presents at most this often
constexpr int64_t pollIntervalNs = 250'000;  // keyWaiting asks the terminal at most this often
constexpr size_t escapeLookahead = 16;      // input gathered after an Esc, at most
constexpr int deadReadLimit = 50;           // failed blocking reads before the terminal counts as gone
constexpr int fatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE};

// One drawn cell's text: a spacing glyph, or a blank carrying a combining one.
struct GlyphText {
  wchar_t text[3];  // zero-terminated
};

// A key code the terminal's description made up for a key ncurses numbers itself.
struct KeyAlias {
  int code;  // the code get_wch returns
  int key;   // the ncurses key it stands for (KEY_BTAB, ...)
};

// The presenter's state.
struct Terminal {
  // Saved before ncurses starts, used by the signal handler: only plain data.
  bool haveTermios = false;          // savedTermios holds the state of fd 0
  struct termios savedTermios {};    // the terminal's mode as found
  char exitBytes[512] = {};          // what puts the screen back: attributes, cursor, keypad, main screen
  size_t exitLength = 0;             // bytes of exitBytes in use
  volatile sig_atomic_t touched = 0; // ncurses may have changed the terminal
  bool handlersInstalled = false;    // installSignalHandlers has run

  // ncurses.
  SCREEN* screen = nullptr;          // the ncurses screen of the session
  bool active = false;               // between start() and stop()
  int colours = 0;                   // 16, 8, or 0 for no colours
  std::string cursorStyle;           // the terminal's Ss (cursor style), empty when it has none
  std::string cursorStyleReset;      // its Se

  // Key codes ncurses gives no fixed number: looked up or defined at start.
  int ctrlLeftCode = 0;              // Ctrl-Left, 0 when the terminal has none
  int ctrlRightCode = 0;             // Ctrl-Right
  int ctrlPgUpCode = 0;              // Ctrl-PgUp
  int ctrlPgDnCode = 0;              // Ctrl-PgDn
  int nextFreeCode = KEY_MAX + 1;    // where the search for an unused key code goes on
  KeyAlias aliases[32] = {};         // terminal-specific codes of keys with a fixed code
  size_t aliasCount = 0;             // entries of aliases in use

  // What the terminal shows.
  std::vector<console::Cell> shown;  // the grid as last presented
  int shownColumns = 0;              // its size
  int shownRows = 0;
  bool shownMono = false;            // presented in monochrome
  bool fullRedraw = true;            // redraw every cell next time (start, resize, mode change)
  int shownCursor = -1;              // CursorLook last applied, -1 for none yet
  int64_t lastPresentNs = 0;         // when present() last ran
  int64_t lastPollNs = 0;            // when keyWaiting last asked the terminal
  std::string glyphPage;             // code page the glyph texts were made for
  GlyphText glyphs[256] = {};        // text drawn for each byte

  // Input.
  std::deque<int> raw;               // input read ahead: characters, or keys::keyCodeBase + key code
  int waitingKey = 0;                // a key keyWaiting took, kept for readKey (0: none)
  int inputDelay = -2;               // the wtimeout in force (-1 wait, 0 poll; -2 not set)
  int deadReads = 0;                 // failed blocking reads in a row
};

Terminal T;

int64_t nowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// ---- Terminal capabilities ---------------------------------------------------------

// A terminfo string capability, "" when the terminal lacks it.
std::string capability(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  return s;
}

// A capability without its padding ("$<2>"), ready to be written as it is.
std::string unpadded(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
      const size_t end = s.find('>', i);
      if (end != std::string::npos) {
        i = end;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// Notes the bytes that give the screen back, for the signal handler. CAN first
// ends any control sequence that was cut off mid-write.
void noteExitBytes(bool cursorStyle) {
  std::string bytes = "\030";
  bytes += unpadded(capability("sgr0"));
  if (cursorStyle) bytes += unpadded(capability("Se"));
  bytes += unpadded(capability("cnorm"));
  bytes += unpadded(capability("rmkx"));
  bytes += unpadded(capability("rmcup"));
  T.exitLength = std::min(bytes.size(), sizeof T.exitBytes);
  std::memcpy(T.exitBytes, bytes.data(), T.exitLength);
}

void writeAll(const char* bytes, size_t length) {
  while (length > 0) {
    const ssize_t n = write(STDOUT_FILENO, bytes, length);
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

// ---- Signals -----------------------------------------------------------------------

// Puts the terminal back with nothing but async-signal-safe calls.
void restoreFromSignal() {
  if (T.touched) writeAll(T.exitBytes, T.exitLength);
  if (T.touched && T.haveTermios) tcsetattr(STDIN_FILENO, TCSANOW, &T.savedTermios);
  T.touched = 0;
}

void onFatalSignal(int sig) {
  restoreFromSignal();
  if (sig == SIGBUS) files::mappedReadFault();  // a mapped table that shrank: its read error
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, sig);
  sigprocmask(SIG_UNBLOCK, &mask, nullptr);
  raise(sig);
}

void stopAtExit() { stop(); }

// ---- Keys --------------------------------------------------------------------------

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
  using console::extendedKey;
  namespace sc = console::scan;
  for (size_t i = 0; i < T.aliasCount; ++i)
    if (T.aliases[i].code == code) code = T.aliases[i].key;
  if (code >= KEY_F(1) && code <= KEY_F(10)) return extendedKey(sc::f1 + code - KEY_F(1));
  switch (code) {
    case KEY_UP: return extendedKey(sc::up);
    case KEY_DOWN: return extendedKey(sc::down);
    case KEY_LEFT: return extendedKey(sc::left);
    case KEY_RIGHT: return extendedKey(sc::right);
    case KEY_HOME: case KEY_A1: case KEY_FIND: return extendedKey(sc::home);
    case KEY_END: case KEY_C1: case KEY_SELECT: return extendedKey(sc::end);
    case KEY_PPAGE: case KEY_A3: return extendedKey(sc::pgUp);
    case KEY_NPAGE: case KEY_C3: return extendedKey(sc::pgDn);
    case KEY_IC: return extendedKey(sc::ins);
    case KEY_DC: return extendedKey(sc::del);
    case KEY_BTAB: return extendedKey(sc::shiftTab);
    case KEY_ENTER: return console::keyEnter;
    case KEY_BACKSPACE: return console::keyBackspace;
    default: break;
  }
  if (code == T.ctrlLeftCode) return extendedKey(sc::ctrlLeft);
  if (code == T.ctrlRightCode) return extendedKey(sc::ctrlRight);
  if (code == T.ctrlPgUpCode) return extendedKey(sc::ctrlPgUp);
  if (code == T.ctrlPgDnCode) return extendedKey(sc::ctrlPgDn);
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

void presentNow();

// Decodes the next key. Returns the console key; 0 when what came means nothing
// (a dropped key, a resize, which is presented at once); -1 when nothing came.
int nextKey(bool wait) {
  const int item = readInput(wait);
  if (item < 0) return -1;
  if (item >= keys::keyCodeBase) {
    if (item - keys::keyCodeBase == KEY_RESIZE) {
      T.fullRedraw = true;
      presentNow();
      return 0;
    }
    return forKeyCode(item - keys::keyCodeBase);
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

// ---- Drawing -----------------------------------------------------------------------

// Makes the text drawn for each byte of the active code page. A glyph the locale
// gives no single column is shown as "?", a combining one on a blank, the soft
// hyphen (which some terminals draw in no column at all) as a hyphen.
void makeGlyphs() {
  for (int b = 0; b < 256; ++b) {
    wchar_t g = static_cast<wchar_t>(codepage::glyph(static_cast<unsigned char>(b)));
    if (g == 0x00AD) g = L'-';
    GlyphText& t = T.glyphs[b];
    const int width = wcwidth(g);
    if (width == 1) {
      t = GlyphText{{g, 0, 0}};
    } else if (width == 0) {
      t = GlyphText{{L' ', g, 0}};
    } else {
      t = GlyphText{{L'?', 0, 0}};
    }
  }
  T.glyphPage = codepage::activeName();
}

void makeCell(cchar_t& out, const console::Cell& cell, bool mono) {
  const CellStyle s = styleFor(cell.attr, mono ? 0 : T.colours);
  attr_t a = A_NORMAL;
  if (s.bold) a |= A_BOLD;
  if (s.blink) a |= A_BLINK;
  if (s.reverse) a |= A_REVERSE;
  if (s.underline) a |= A_UNDERLINE;
  const short pair = mono ? 0 : static_cast<short>(s.background * T.colours + s.foreground);
  static const wchar_t blank[2] = {L' ', 0};
  setcchar(&out, s.blank ? blank : T.glyphs[cell.ch].text, a, pair, nullptr);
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

void presentNow() {
  if (!T.active) return;
  T.lastPresentNs = nowNs();
  const int columns = console::screenColumns();
  const int rows = console::screenRows();
  const console::Cell* grid = console::cells();
  if (grid == nullptr || columns <= 0 || rows <= 0) return;
  const bool mono = console::monochrome() || T.colours == 0;
  if (T.glyphPage != codepage::activeName()) {
    makeGlyphs();
    T.fullRedraw = true;
  }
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
  for (int r = 0; r < visibleRows; ++r) {
    const console::Cell* src = grid + static_cast<size_t>(r) * columns;
    console::Cell* was = T.shown.data() + static_cast<size_t>(r) * columns;
    int c = 0;
    while (c < visibleColumns) {
      if (!full && src[c].ch == was[c].ch && src[c].attr == was[c].attr) {
        ++c;
        continue;
      }
      const int start = c;
      int n = 0;
      while (c < visibleColumns && (full || src[c].ch != was[c].ch || src[c].attr != was[c].attr)) {
        makeCell(run[n++], src[c], mono);
        was[c] = src[c];
        ++c;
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

bool isUtf8Locale() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// The user's locale, with UTF-8 character handling: ncursesw draws blanks for
// every glyph outside ASCII otherwise. Numbers keep the C form.
void chooseLocale() {
  std::setlocale(LC_ALL, "");
  if (!isUtf8Locale() && std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr)
    std::setlocale(LC_CTYPE, "en_US.UTF-8");
  std::setlocale(LC_NUMERIC, "C");
}

}  // namespace

// ---- Public ----------------------------------------------------------------------------

void installSignalHandlers() {
  if (T.handlersInstalled) return;
  T.handlersInstalled = true;
  if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &T.savedTermios) == 0) T.haveTermios = true;
  struct sigaction sa {};
  sa.sa_handler = onFatalSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : fatalSignals) sigaddset(&sa.sa_mask, sig);
  sa.sa_flags = SA_RESETHAND;
  for (int sig : fatalSignals) sigaction(sig, &sa, nullptr);
  std::atexit(stopAtExit);
}

bool start(TerminalInfo& info, std::string& error) {
  if (T.active) {
    info = TerminalInfo{std::min(getmaxx(stdscr), 255), std::min(getmaxy(stdscr), 255), T.colours > 0};
    return true;
  }
  if (!isatty(STDIN_FILENO)) {
    error = "standard input is not a terminal";
    return false;
  }
  if (!isatty(STDOUT_FILENO)) {
    error = "standard output is not a terminal";
    return false;
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == 0) {
    error = "the terminal type is not known (TERM is not set)";
    return false;
  }
  chooseLocale();

  // Look at the terminal's description before anything is written to it.
  int status = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) {
    error = std::string("the terminal type '") + term + "' is not known";
    return false;
  }
  const bool canAddress = !capability("cup").empty();
  const std::string ss = capability("Ss"), se = capability("Se");
  noteExitBytes(!ss.empty());
  del_curterm(cur_term);
  if (!canAddress) {
    error = std::string("the terminal type '") + term + "' cannot place the cursor";
    return false;
  }

  T.touched = 1;
  T.screen = newterm(nullptr, stdout, stdin);
  if (T.screen == nullptr) {
    T.touched = 0;
    error = std::string("the terminal type '") + term + "' cannot be used";
    return false;
  }
  set_term(T.screen);
  cbreak();  // keys one at a time; Ctrl-C still raises SIGINT
  noecho();
  nonl();    // Enter arrives as 13
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  set_escdelay(escDelayMs);
  T.cursorStyle = ss;
  T.cursorStyleReset = se;
  initColours();
  setUpKeys();

  T.active = true;
  T.fullRedraw = true;
  T.shownCursor = -1;
  T.inputDelay = -2;
  T.raw.clear();
  T.waitingKey = 0;
  T.deadReads = 0;
  T.glyphPage.clear();
  info.columns = std::clamp(getmaxx(stdscr), 1, 255);
  info.rows = std::clamp(getmaxy(stdscr), 1, 255);
  info.colour = T.colours > 0;
  return true;
}

void stop() {
  if (!T.active) return;
  T.active = false;
  if (!T.cursorStyle.empty() && !T.cursorStyleReset.empty()) {
    const std::string se = unpadded(T.cursorStyleReset);
    writeAll(se.data(), se.size());
  }
  curs_set(1);
  endwin();
  delscreen(T.screen);
  T.screen = nullptr;
  if (T.haveTermios) tcsetattr(STDIN_FILENO, TCSANOW, &T.savedTermios);
  T.touched = 0;
}

bool active() { return T.active; }

void present() { presentNow(); }

int readKey() {
  if (!T.active) return console::keyEsc;
  if (T.waitingKey != 0) {
    const int key = T.waitingKey;
    T.waitingKey = 0;
    return key;
  }
  presentNow();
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
  if (!T.active) return false;
  if (T.waitingKey != 0) return true;
  // Asking ncurses costs about a microsecond; a search polls after every block,
  // so ask at most every quarter millisecond (no one types faster).
  const int64_t now = nowNs();
  if (now - T.lastPollNs < pollIntervalNs) return false;
  T.lastPollNs = now;
  if (now - T.lastPresentNs >= presentIntervalNs) presentNow();
  for (;;) {
    const int key = nextKey(false);
    if (key < 0) return false;
    if (key > 0) {
      T.waitingKey = key;
      return true;
    }
  }
}

void beep() {
  if (T.active) ::beep();
}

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
