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

#include "platform/files.h"
#include "platform/terminal_parts.h"

// curses last, without its function-like macros (erase, move, timeout, ...).
#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>
#undef columns
#undef lines

// The terminal session: taking the terminal and giving it back on every way out.
namespace terminal {

using detail::capability;
using detail::unpadded;
using detail::writeAll;

namespace {

constexpr int escDelayMs = 25;              // how long a lone Esc waits for a sequence
constexpr int fatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE};

// The session's state.
struct Session {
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
  std::string cursorStyleReset;      // the terminal's Se, empty when it has no Ss
  bool mouseWanted = true;           // ask the terminal for mouse reports (--no-mouse: false)
  bool mouseOn = false;              // the terminal reports the mouse
};

Session T;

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

namespace detail {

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

void writeAll(const char* bytes, size_t length) {
  while (length > 0) {
    const ssize_t n = write(STDOUT_FILENO, bytes, length);
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

int64_t nowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

bool sessionActive() { return T.active; }

}  // namespace detail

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
  for (int sig : fatalSignals) {
    // A signal ignored when the program started (nohup, a script's background
    // job) stays ignored; the fault signals cannot be ignored for their faults.
    struct sigaction was {};
    const bool fault = sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGABRT;
    if (!fault && sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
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
  T.cursorStyleReset = ss.empty() ? std::string() : se;
  T.colours = detail::startOutput(ss);
  detail::startInput();
  if (T.mouseWanted && mousemask(BUTTON1_PRESSED | BUTTON4_PRESSED | BUTTON5_PRESSED, nullptr) != 0) {
    mouseinterval(0);  // a press is reported at once, not held back to make a click
    T.mouseOn = true;
    // A signal gives the terminal back without ncurses: mouse reports off too.
    const char off[] = "\033[?1006l\033[?1000l";
    if (T.exitLength + sizeof off - 1 <= sizeof T.exitBytes) {
      std::memmove(T.exitBytes + sizeof off - 1, T.exitBytes, T.exitLength);
      std::memcpy(T.exitBytes, off, sizeof off - 1);
      T.exitLength += sizeof off - 1;
    }
  }

  T.active = true;
  info.columns = std::clamp(getmaxx(stdscr), 1, 255);  // see size()
  info.rows = std::clamp(getmaxy(stdscr), 1, 255);
  info.colour = T.colours > 0;
  return true;
}

void stop() {
  if (!T.active) return;
  T.active = false;
  if (!T.cursorStyleReset.empty()) {
    const std::string se = unpadded(T.cursorStyleReset);
    writeAll(se.data(), se.size());
  }
  curs_set(1);
  if (T.mouseOn) mousemask(0, nullptr);
  T.mouseOn = false;
  endwin();
  delscreen(T.screen);
  T.screen = nullptr;
  if (T.haveTermios) tcsetattr(STDIN_FILENO, TCSANOW, &T.savedTermios);
  T.touched = 0;
}

bool active() { return T.active; }

void present() { detail::presentNow(); }

void beep() {
  if (T.active) ::beep();
}
void size(int& columns, int& rows) {
  columns = std::clamp(getmaxx(stdscr), 1, 255);
  rows = std::clamp(getmaxy(stdscr), 1, 255);
}

void setMouseWanted(bool wanted) { T.mouseWanted = wanted; }

}  // namespace terminal
