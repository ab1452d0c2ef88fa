/*
 * Opens a raw pseudo-terminal pair and collects what arrives at its reading side.
 */
#include "support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

namespace testpty {

bool open(Pty& p) {
  p.reader = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (p.reader < 0) return false;
  // The terminal side must be granted and unlocked before it can be opened by name.
  const char* name = ::grantpt(p.reader) == 0 && ::unlockpt(p.reader) == 0 ? ::ptsname(p.reader) : nullptr;
  p.terminal = name ? ::open(name, O_RDWR | O_NOCTTY) : -1;
  termios t{};
  if (p.terminal < 0 || ::tcgetattr(p.terminal, &t) != 0) {
    close(p);
    return false;
  }
  ::cfmakeraw(&t);
  ::tcsetattr(p.terminal, TCSANOW, &t);
  return true;
}

std::string written(const Pty& p) {
  std::string out;
  char buf[4096];
  pollfd f{p.reader, POLLIN, 0};
  // Output counts as finished after 100 ms without data, so a writer that pauses longer has its
  // later output left unread.
  while (::poll(&f, 1, 100) == 1 && (f.revents & POLLIN) != 0) {
    const ssize_t n = ::read(p.reader, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

void close(Pty& p) {
  if (p.terminal >= 0) ::close(p.terminal);
  if (p.reader >= 0) ::close(p.reader);
  p.terminal = p.reader = -1;
}

}  // namespace testpty
