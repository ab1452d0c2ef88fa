#include "platform/printdest.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace printdest {
namespace {

// What the printer device keeps between jobs.
struct Device {
  int stallLimitMs = printdest::stallLimitMs;  // how long a job may stand still, in ms
};

Device D;

int64_t nowMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void sleepMs(int ms) {
  timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// True when fd is the terminal the program runs on (its standard descriptors'
// terminal, or /dev/tty): table bytes must never reach it raw.
bool isOwnTerminal(int fd) {
  if (::isatty(fd) != 1) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0) return true;
  if (major(st.st_rdev) == 5 && minor(st.st_rdev) == 0) return true;  // /dev/tty
  for (int own = 0; own <= 2; ++own) {
    struct stat os;
    if (::isatty(own) == 1 && ::fstat(own, &os) == 0 && os.st_rdev == st.st_rdev) return true;
  }
  return false;
}

void openPath(Job& job, const std::string& path) {
  const int fd = ::open(path.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    job.failed = true;
    return;
  }
  if (isOwnTerminal(fd)) {
    ::close(fd);
    job.failed = true;
    return;
  }
  job.fd = fd;
}

// The words of a command line: split on blanks and tabs, empty words dropped.
std::vector<std::string> splitWords(std::string_view line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.emplace_back(line.substr(start, i - start));
  }
  return words;
}

// A descriptor above the standard three (so the child's dup2 onto 0 really
// moves it), close-on-exec. Closes fd when it had to move it.
int aboveStandard(int fd) {
  if (fd > 2) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  ::close(fd);
  return moved;
}

void startCommand(Job& job, std::string_view line) {
  const std::vector<std::string> words = splitWords(line);
  if (words.empty()) {
    job.failed = true;
    return;
  }
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    job.failed = true;
    return;
  }
  const int readEnd = aboveStandard(fds[0]);
  const int writeEnd = aboveStandard(fds[1]);
  if (readEnd < 0 || writeEnd < 0) {
    if (readEnd >= 0) ::close(readEnd);
    if (writeEnd >= 0) ::close(writeEnd);
    job.failed = true;
    return;
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, readEnd, 0);
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
  ::posix_spawnattr_init(&attr);
  // The command starts with no signal blocked and the terminal's signals and
  // SIGPIPE at their defaults, whatever this program does with them.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU})
    sigaddset(&defaults, sig);
  ::posix_spawnattr_setsigmask(&attr, &none);
  ::posix_spawnattr_setsigdefault(&attr, &defaults);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  const int err = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  ::posix_spawnattr_destroy(&attr);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(readEnd);
  if (err != 0) {
    ::close(writeEnd);
    job.failed = true;
    return;
  }
  ::fcntl(writeEnd, F_SETFL, ::fcntl(writeEnd, F_GETFL) | O_NONBLOCK);
  job.fd = writeEnd;
  job.pid = pid;
}

// Writes everything, waiting in poll() while the receiver is full; false on an
// error or after stallLimitMs without progress.
bool writeAll(int fd, const char* p, size_t n) {
  int64_t lastProgress = nowMs();
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w > 0) {
      p += w;
      n -= static_cast<size_t>(w);
      lastProgress = nowMs();
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const int64_t left = lastProgress + D.stallLimitMs - nowMs();
      if (left <= 0) return false;
      pollfd pfd{fd, POLLOUT, 0};
      ::poll(&pfd, 1, static_cast<int>(left));
      continue;
    }
    return false;  // an error, or a device that takes nothing
  }
  return true;
}

// Waits for the command to end; true when it exited with status 0. After
// stallLimitMs it is killed and the wait fails.
bool waitForExit(pid_t pid) {
  const int64_t deadline = nowMs() + D.stallLimitMs;
  int pause = 1;
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (r < 0 && errno != EINTR) return false;
    if (nowMs() >= deadline) break;
    sleepMs(pause);
    if (pause < 20) pause *= 2;
  }
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return false;
}

}  // namespace

void openJob(Job& job, const std::string& destination) {
  job = Job{};
  job.active = true;
  if (!destination.empty() && destination[0] == '|')
    startCommand(job, std::string_view(destination).substr(1));
  else
    openPath(job, destination);
}

void writeJob(Job& job, std::string_view bytes) {
  if (!job.active || job.failed || job.fd < 0 || bytes.empty()) return;
  // Hold SIGPIPE back: a reader that went away shows as EPIPE instead.
  sigset_t pipeSet, oldMask, pending;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  sigpending(&pending);
  const bool pendingBefore = sigismember(&pending, SIGPIPE) == 1;
  ::pthread_sigmask(SIG_BLOCK, &pipeSet, &oldMask);
  if (!writeAll(job.fd, bytes.data(), bytes.size())) job.failed = true;
  if (!pendingBefore) {
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE) == 1) {
      const timespec zero{0, 0};
      while (::sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
}

bool closeJob(Job& job) {
  if (!job.active) return true;
  if (job.fd >= 0 && ::close(job.fd) != 0 && errno != EINTR) job.failed = true;
  job.fd = -1;
  if (job.pid > 0 && !waitForExit(job.pid)) job.failed = true;
  job.pid = -1;
  job.active = false;
  return !job.failed;
}

void setStallLimitForTest(int ms) { D.stallLimitMs = ms > 0 ? ms : printdest::stallLimitMs; }

}  // namespace printdest
