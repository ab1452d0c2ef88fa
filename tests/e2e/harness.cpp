/*
 * Runs commands for the end-to-end tests in two ways: through pipes, collecting stdout, stderr and
 * status, or in a detached tmux session whose pane is a real terminal. startProgram makes a
 * private directory with the tmux socket and a shell script that runs the program; key, screen and
 * wait functions then reach the pane through that socket. Script and test communicate by files in
 * the directory: terminal settings before and after, and a status file that appears once the
 * program has ended. Session's destructor stops the server and removes the directory.
 */
#include "e2e/harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Also the longest single poll() in runWith, so its deadline is looked at about this often even
// when a child is silent.
constexpr int pollMs = 20;
// One fixed name is enough: each Session has a server of its own on its own socket.
constexpr const char* sessionName = "e2e";

int elapsedMs(Clock::time_point since) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The environment for tmux: ours without the tmux and locale variables, plus a
// UTF-8 locale so the server reads and writes the pane's text as UTF-8.
std::vector<std::string> tmuxEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string var = *e;
    const std::string name = var.substr(0, var.find('='));
    // LC_ is matched as a prefix, the rest as whole names: LC_ALL goes, TMUX_TMPDIR stays. LC_ALL
    // or LC_CTYPE would win over the LANG set below.
    if (name == "TMUX" || name == "TMUX_PANE" || name == "LANG" || name == "LANGUAGE" ||
        name.rfind("LC_", 0) == 0)
      continue;
    env.push_back(var);
  }
  env.push_back("LANG=C.UTF-8");
  return env;
}

// Reads what is left of fd into out; false once the fd is at its end.
bool drain(int fd, std::string& out) {
  char buf[4096];
  // One read a call, at most 4096 bytes; the caller polls again for the rest.
  const ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0) {
    out.append(buf, static_cast<size_t>(n));
    return true;
  }
  // An interrupted or empty-handed read leaves the fd open; end of file and other errors both
  // count as the end, so the caller's loop cannot spin on a broken fd.
  return n < 0 && (errno == EINTR || errno == EAGAIN);
}

// A null `env` passes on this process's environment. When the pipes or the spawn fail, only `err`
// is filled in. One deadline covers both reading the output and waiting for the exit.
RunResult runWith(const std::vector<std::string>& argv, const std::vector<std::string>* env,
                  bool discardStdout, int timeoutMs) {
  RunResult result;
  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  // Close-on-exec keeps the original pipe ends out of the child; the copies that adddup2 makes as
  // 1 and 2 lack the flag and survive the exec.
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
    result.err = std::string("pipe: ") + std::strerror(errno);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // When discarding, the child gets no write end of outPipe, so it reads as ended once ours is
  // closed below.
  if (discardStdout)
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  else
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  if (env != nullptr) {
    for (const std::string& e : *env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
  }
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(),
                              env != nullptr ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this process holds the write ends, the read ends never report end of file and the loop
  // below would run to its timeout.
  close(outPipe[1]);
  close(errPipe[1]);
  // posix_spawnp returns the error number itself, hence strerror(rc) and not errno.
  if (rc != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    result.err = argv[0] + ": " + std::strerror(rc);
    return result;
  }

  const Clock::time_point start = Clock::now();
  bool outOpen = true;
  bool errOpen = true;
  // Both pipes are served together: a child blocked on a full stderr pipe would never finish its
  // stdout. The loop ends with the pipes, not with the child, so a background process that
  // inherited them holds it up until the timeout.
  while ((outOpen || errOpen) && elapsedMs(start) < timeoutMs) {
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    // poll() ignores a negative fd; a pipe at its end would otherwise wake it at once every time.
    fds[0].fd = outOpen ? outPipe[0] : -1;
    fds[1].fd = errOpen ? errPipe[0] : -1;
    if (poll(fds, 2, pollMs) <= 0) continue;
    // Tests for any event, not just POLLIN: a closed writer may raise POLLHUP alone, and the read
    // that follows finds the end.
    if (outOpen && fds[0].revents != 0) outOpen = drain(outPipe[0], result.out);
    if (errOpen && fds[1].revents != 0) errOpen = drain(errPipe[0], result.err);
  }
  close(outPipe[0]);
  close(errPipe[0]);

  int wstatus = 0;
  // A child can close its output and run on, so its exit is awaited separately; WNOHANG returns 0
  // while it runs.
  pid_t done = 0;
  while ((done = waitpid(pid, &wstatus, WNOHANG)) == 0 && elapsedMs(start) < timeoutMs) sleepMs(5);
  // Still running at the deadline: kill it, then reap it with a blocking wait so no zombie stays
  // behind.
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &wstatus, 0);
    result.timedOut = true;
  }
  // A death by signal is reported as sh does it: SIGPIPE, 13, gives 141.
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  else if (WIFSIGNALED(wstatus)) result.status = 128 + WTERMSIG(wstatus);
  return result;
}

// One tmux command against the session's server; its stdout. With `failure`, a
// command that fails leaves its status and stderr there.
std::string tmux(Session& s, std::vector<std::string> args, std::string* failure = nullptr) {
  static const std::vector<std::string> env = tmuxEnvironment();
  // The private socket keeps tests apart from each other and from a user's tmux; /dev/null as
  // configuration keeps the user's settings out.
  args.insert(args.begin(), {"tmux", "-S", s.socket, "-f", "/dev/null"});
  const RunResult r = runWith(args, &env, false, 5000);
  if (failure != nullptr && r.status != 0)
    *failure = "status " + std::to_string(r.status) + ": " + r.err;
  return r.out;
}

// A word for sh, in single quotes.
std::string shellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // Nothing can be escaped inside single quotes, so close them, add an escaped quote and reopen:
    // it's becomes 'it'\''s'.
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

// Empty for a file that does not open. Reads to the end instead of asking for the size, which
// /proc files give as 0.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool fileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string path(const Session& s, const char* name) { return s.dir + "/" + name; }

// The ids of the processes whose parent is `parent`.
std::vector<int> childrenOf(int parent) {
  std::vector<int> pids;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return pids;
  while (dirent* entry = readdir(proc)) {
    // atoi gives 0 for entries that are not processes, such as "self".
    const int pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    // A process may end after it was listed; its file then reads as empty and the entry is
    // skipped.
    const std::string stat = readFile("/proc/" + std::string(entry->d_name) + "/stat");
    // The command name in parentheses may itself hold blanks and parentheses, so fields count from
    // the last one: "42 (a) b) S 7" gives state S, parent 7.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
      pids.push_back(pid);
  }
  closedir(proc);
  return pids;
}

// The program among the pane shell's children: the one whose argv[0] is the binary.
int findProgram(const Session& s) {
  if (s.panePid <= 0) return 0;
  for (int pid : childrenOf(s.panePid)) {
    const std::string cmdline = readFile("/proc/" + std::to_string(pid) + "/cmdline");
    // Arguments in cmdline end with NUL, so the first piece is argv[0]. env execs the program in
    // its own process, which keeps it a direct child of the shell; before that exec nothing
    // matches and the result is 0.
    if (cmdline.substr(0, cmdline.find('\0')) == programPath()) return pid;
  }
  return 0;
}

::testing::AssertionResult failureWithScreen(Session& s, const std::string& what) {
  return ::testing::AssertionFailure() << what << "\n--- screen ---\n"
                                       << screenText(s) << "\n--------------";
}

}  // namespace

// startProgram runs this very string and findProgram compares argv[0] with it, so both must take
// it from here.
std::string programPath() { return VIRELO_BINARY; }

std::string sourcePath(const std::string& relative) {
  return std::string(VIRELO_SOURCE_DIR) + "/" + relative;
}

RunResult runCommand(const std::vector<std::string>& argv, bool discardStdout, int timeoutMs) {
  return runWith(argv, nullptr, discardStdout, timeoutMs);
}

RunResult runProgram(const std::vector<std::string>& args, bool discardStdout) {
  std::vector<std::string> argv = {programPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  return runCommand(argv, discardStdout);
}

Session::~Session() {
  if (serverRunning) {
    // Without a status file the program may still run. It is killed first, since kill-server only
    // hangs up the pane, which a program can survive.
    if (!fileExists(path(*this, "status"))) {
      const int pid = findProgram(*this);
      if (pid > 0) kill(pid, SIGKILL);
    }
    // Must come before the directory is removed: the socket that reaches the server lies in it.
    tmux(*this, {"kill-server"});
  }
  if (!dir.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
}

::testing::AssertionResult startProgram(Session& s, const std::vector<std::string>& args,
                                        const SessionOptions& options) {
  const char* tmpdir = std::getenv("TMPDIR");
  std::string pattern = std::string(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp") +
                        "/virelo-e2e-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr)
    return ::testing::AssertionFailure() << "mkdtemp: " << std::strerror(errno);
  // mkdtemp has replaced the X's in place. Stored at once, so the destructor removes the directory
  // even if a later step fails.
  s.dir = pattern;
  s.socket = path(s, "tmux.sock");

  // sh keeps running after a Ctrl-C or Ctrl-\ that reaches it with the program:
  // a caught signal (unlike an ignored one) is back at its default in the program.
  std::string script = "trap : INT QUIT\n";
  script += "stty -g >" + shellQuote(path(s, "stty-before")) + "\n";
  script += "env LANG=C.UTF-8 TERM=" + shellQuote(options.term) + " " + shellQuote(programPath());
  for (const std::string& a : args) script += " " + shellQuote(a);
  if (options.stdoutToFile) script += " >" + shellQuote(path(s, "stdout"));
  script += "\nstatus=$?\n";
  script += "stty -g >" + shellQuote(path(s, "stty-after")) + "\n";
  // The rename makes the status appear complete in one step, as waitForExit takes the file's
  // existence as its signal. It comes after stty-after, which terminalRestored reads next.
  script += "echo $status >" + shellQuote(path(s, "status.part")) + " && mv " +
            shellQuote(path(s, "status.part")) + " " + shellQuote(path(s, "status")) + "\n";
  // Keeps the pane open after the program ends, so its last screen and alternate_on can still be
  // queried.
  script += "exec sleep 60\n";
  // The temporary stream closes with this statement, so the script is on disk before tmux runs it.
  std::ofstream(path(s, "run.sh")) << script;

  // Should this process die without its destructors, the server goes with it.
  const std::string watchdog = "while kill -0 " + std::to_string(getpid()) +
                               " 2>/dev/null; do sleep 1; done; tmux -S " +
                               shellQuote(s.socket) + " kill-server";
  const std::string workingDir =
      options.workingDir.empty() ? sourcePath("") : options.workingDir;
  std::string failure;
  // Each ";" argument separates tmux commands within one call. The manual size keeps the window at
  // -x and -y until resizeWindow; -b keeps tmux from waiting for the watchdog.
  tmux(s,
       {"new-session", "-d", "-s", sessionName, "-x", std::to_string(options.columns), "-y",
        std::to_string(options.rows), "-c", workingDir, "sh", path(s, "run.sh"), ";",
        "set-option", "-g", "window-size", "manual", ";", "run-shell", "-b", watchdog},
       &failure);
  if (!failure.empty()) return ::testing::AssertionFailure() << "tmux new-session: " << failure;
  s.serverRunning = true;
  // Empty or non-numeric output becomes 0 and is rejected below.
  s.panePid = std::atoi(tmux(s, {"display-message", "-p", "-t", sessionName, "#{pane_pid}"}).c_str());
  if (s.panePid <= 0) return ::testing::AssertionFailure() << "no pane pid from tmux";
  return ::testing::AssertionSuccess();
}

// tmux looks each string up as a key name, so "Enter" presses the key; sendText passes -l, which
// types it as five letters.
void sendKeys(Session& s, const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", sessionName};
  args.insert(args.end(), keys.begin(), keys.end());
  tmux(s, args);
}

void resizeWindow(Session& s, int columns, int rows) {
  tmux(s, {"resize-window", "-t", sessionName, "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

void sendText(Session& s, const std::string& text) {
  tmux(s, {"send-keys", "-t", sessionName, "-l", text});
}

std::string screenText(Session& s) { return tmux(s, {"capture-pane", "-p", "-t", sessionName}); }

// Rows count from 1: row 3 skips two line ends. A row below the last gives an empty string. Each
// call captures the screen anew.
std::string screenRow(Session& s, int row) {
  const std::string text = screenText(s);
  size_t start = 0;
  for (int r = 1; r < row && start != std::string::npos; ++r) {
    start = text.find('\n', start);
    if (start != std::string::npos) ++start;
  }
  if (start == std::string::npos) return "";
  const size_t end = text.find('\n', start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string screenRowWithColours(Session& s, int row) {
  // tmux counts visible rows from 0. Unlike screenRow's, this result keeps the colour escapes and
  // the line end.
  const std::string r = std::to_string(row - 1);
  return tmux(s, {"capture-pane", "-p", "-e", "-t", sessionName, "-S", r, "-E", r});
}

namespace {

// Polls the screen until it holds `text` (wanted) or no longer holds it.
::testing::AssertionResult waitForScreen(Session& s, const std::string& text, bool wanted,
                                         int timeoutMs) {
  const Clock::time_point start = Clock::now();
  for (;;) {
    // Checked before the deadline, so even a timeout of 0 takes one look.
    if ((screenText(s).find(text) != std::string::npos) == wanted)
      return ::testing::AssertionSuccess();
    if (elapsedMs(start) >= timeoutMs) break;
    sleepMs(pollMs);
  }
  return failureWithScreen(s, std::string(wanted ? "no" : "still") + " \"" + text +
                                  "\" on the screen after " + std::to_string(timeoutMs) + " ms");
}

}  // namespace

::testing::AssertionResult waitForText(Session& s, const std::string& text, int timeoutMs) {
  return waitForScreen(s, text, true, timeoutMs);
}

::testing::AssertionResult waitForTextGone(Session& s, const std::string& text, int timeoutMs) {
  return waitForScreen(s, text, false, timeoutMs);
}

::testing::AssertionResult waitForExit(Session& s, int& status, int timeoutMs) {
  const Clock::time_point start = Clock::now();
  const std::string statusFile = path(s, "status");
  for (;;) {
    if (fileExists(statusFile)) {
      // The number is the shell's $?, so a program killed by a signal shows as 128 plus the
      // signal. On a timeout `status` is left untouched.
      status = std::atoi(readFile(statusFile).c_str());
      return ::testing::AssertionSuccess();
    }
    if (elapsedMs(start) >= timeoutMs) break;
    sleepMs(pollMs);
  }
  return failureWithScreen(s, "the program still runs after " + std::to_string(timeoutMs) + " ms");
}

::testing::AssertionResult terminalRestored(Session& s) {
  const std::string before = readFile(path(s, "stty-before"));
  const std::string after = readFile(path(s, "stty-after"));
  // An empty "before" means stty recorded nothing; two empty files would otherwise pass as equal.
  if (before.empty() || before != after)
    return failureWithScreen(s, "terminal settings before: " + before + "after: " + after);
  const std::string alternate =
      tmux(s, {"display-message", "-p", "-t", sessionName, "#{alternate_on}"});
  if (alternate != "0\n")
    return failureWithScreen(s, "the pane is still on the alternate screen (alternate_on " +
                                    alternate + ")");
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult answerDialog(Session& s, const std::string& key, const std::string& prompt,
                                        const std::string& text) {
  // The text goes out only once the prompt is visible, so it cannot land in the window underneath.
  // Nothing waits after Enter: callers wait for the effect they expect.
  sendKeys(s, {key});
  ::testing::AssertionResult shown = waitForText(s, prompt);
  if (!shown) return shown;
  sendText(s, text);
  sendKeys(s, {"Enter"});
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult quitViaSelector(Session& s) {
  // The first Escape must have brought up the selector before the second is sent to leave it.
  sendKeys(s, {"Escape"});
  ::testing::AssertionResult shown = waitForText(s, "║ ______");  // the selector's end-of-list line
  if (!shown) return shown;
  sendKeys(s, {"Escape"});
  int status = -1;
  ::testing::AssertionResult ended = waitForExit(s, status);
  if (!ended) return ended;
  if (status != 0) return failureWithScreen(s, "exit status " + std::to_string(status) + ", not 0");
  return terminalRestored(s);
}

// tmux returns before its shell has started the program, so this polls; 0 if it was not found in
// time.
int programPid(Session& s, int timeoutMs) {
  const Clock::time_point start = Clock::now();
  for (;;) {
    const int pid = findProgram(s);
    if (pid > 0 || elapsedMs(start) >= timeoutMs) return pid;
    sleepMs(pollMs);
  }
}

// Empty unless the session was started with stdoutToFile; possibly incomplete until waitForExit
// succeeds.
std::string programStdout(Session& s) { return readFile(path(s, "stdout")); }

}  // namespace e2e
