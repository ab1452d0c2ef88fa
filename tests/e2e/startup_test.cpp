// Start-up and every way out of the program: the command line, a missing
// terminal, a fatal read error, Esc, and signals. Each terminal run checks that
// the terminal settings come back as they were and the alternate screen is left.
#include <signal.h>

#include <cstring>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

using e2e::RunResult;
using e2e::Session;

std::string customersPath() { return e2e::sourcePath("examples/customers.dbf"); }

// The lines of `text`, each without its "\n".
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

TEST(CommandLine, HelpPrintsTheUsageOnStdout) {
  const RunResult r = e2e::runProgram({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Usage"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("FILE"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "");
}

// A bad command line is one error line and then exactly what --help prints, on
// stderr, with status 2; nothing reaches stdout and the terminal is not needed.
TEST(CommandLine, BadCommandLinesGiveAnErrorLineAndTheUsage) {
  const std::string usage = e2e::runProgram({"--help"}).out;
  ASSERT_FALSE(usage.empty());
  const struct {
    std::vector<std::string> args;
    std::string named;  // what the error line must name
  } cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"-q", customersPath()}, "-q"},
      {{customersPath(), "smith", "third"}, "third"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    const RunResult r = e2e::runProgram(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    const size_t lineEnd = r.err.find('\n');
    ASSERT_NE(lineEnd, std::string::npos) << r.err;
    const std::string first = r.err.substr(0, lineEnd);
    EXPECT_EQ(first.rfind("virelo: ", 0), 0u) << first;
    EXPECT_NE(first.find(c.named), std::string::npos) << first;
    EXPECT_EQ(r.err.substr(lineEnd + 1), usage);
  }
}

TEST(NoTerminal, WithoutATerminalTheProgramEndsWithStatus2AndOneLine) {
  for (const bool discardStdout : {true, false}) {
    SCOPED_TRACE(discardStdout ? "stdout /dev/null" : "stdout a pipe");
    const RunResult r = e2e::runProgram({customersPath()}, discardStdout);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    const std::vector<std::string> errLines = lines(r.err);
    ASSERT_EQ(errLines.size(), 1u) << r.err;
    EXPECT_EQ(errLines[0].rfind("virelo: ", 0), 0u) << r.err;
  }
}

// A terminal on stdin alone, or a terminal type nobody knows, is no terminal
// either: one line (on the pane, which is stderr), status 2, terminal untouched.
TEST(NoTerminal, StdoutNotATerminalOrUnknownTerminalType) {
  e2e::SessionOptions toFile;
  toFile.stdoutToFile = true;
  e2e::SessionOptions unknownTerm;
  unknownTerm.term = "no-such-terminal-type";
  for (const e2e::SessionOptions& options : {toFile, unknownTerm}) {
    SCOPED_TRACE(options.stdoutToFile ? "stdout to a file" : "TERM=" + options.term);
    Session s;
    ASSERT_TRUE(e2e::startProgram(s, {customersPath()}, options));
    int status = -1;
    ASSERT_TRUE(e2e::waitForExit(s, status));
    EXPECT_EQ(status, 2);
    EXPECT_TRUE(e2e::terminalRestored(s));
    EXPECT_TRUE(e2e::waitForText(s, "virelo: ", 1000));
    std::vector<std::string> shown;
    for (const std::string& line : lines(e2e::screenText(s)))
      if (!line.empty()) shown.push_back(line);
    ASSERT_EQ(shown.size(), 1u) << e2e::screenText(s);
    EXPECT_EQ(shown[0].rfind("virelo: ", 0), 0u) << shown[0];
    if (options.stdoutToFile) {
      EXPECT_EQ(e2e::programStdout(s), "");
    }
  }
}

TEST(Viewing, EscLeavesTheTableAndTheProgramEndsWithStatus0) {
  Session s;
  ASSERT_TRUE(e2e::startProgram(s, {customersPath()}));
  ASSERT_TRUE(e2e::waitForText(s, "customers.dbf"));
  EXPECT_TRUE(e2e::quitViaSelector(s));
}

// /proc/self/mem opens but reading its first bytes fails with EIO: the fatal
// error restores the terminal first, so its line stays on the normal screen.
TEST(FatalError, ReadErrorEndsWithItsErrnoAndTheLineOnTheNormalScreen) {
  Session s;
  ASSERT_TRUE(e2e::startProgram(s, {"/proc/self/mem"}));
  int status = -1;
  ASSERT_TRUE(e2e::waitForExit(s, status));
  EXPECT_EQ(status, 5);
  EXPECT_TRUE(e2e::terminalRestored(s));
  EXPECT_TRUE(e2e::waitForText(s, "virelo: /proc/self/mem: Input/output error (error 5)", 1000));
}

// Ctrl-C and Ctrl-\ from the keyboard, TERM and HUP from outside: each ends the
// program with 128 + the signal's number and the terminal as it was found.
TEST(Signals, EachSignalRestoresTheTerminalAndEndsWith128PlusItsNumber) {
  const struct {
    const char* key;  // a key to type, or nullptr to send `signal` to the program
    int signal;
  } cases[] = {
      {"C-c", SIGINT},
      {"C-\\", SIGQUIT},
      {nullptr, SIGTERM},
      {nullptr, SIGHUP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key != nullptr ? c.key : strsignal(c.signal));
    Session s;
    ASSERT_TRUE(e2e::startProgram(s, {customersPath()}));
    ASSERT_TRUE(e2e::waitForText(s, "customers.dbf"));
    if (c.key != nullptr) {
      e2e::sendKeys(s, {c.key});
    } else {
      const int pid = e2e::programPid(s);
      ASSERT_GT(pid, 0);
      ASSERT_EQ(kill(pid, c.signal), 0);
    }
    int status = -1;
    ASSERT_TRUE(e2e::waitForExit(s, status));
    EXPECT_EQ(status, 128 + c.signal);
    EXPECT_TRUE(e2e::terminalRestored(s));
  }
}

}  // namespace

namespace {

// The screens and dialogs need at least 40 x 12 cells: a smaller terminal is a
// clear error, given back untouched.
TEST(NoTerminal, TooSmallATerminalIsRefused) {
  e2e::SessionOptions tiny;
  tiny.columns = 30;
  tiny.rows = 10;
  Session s;
  ASSERT_TRUE(e2e::startProgram(s, {customersPath()}, tiny));
  int status = -1;
  ASSERT_TRUE(e2e::waitForExit(s, status));
  EXPECT_EQ(status, 2);
  EXPECT_TRUE(e2e::terminalRestored(s));
  EXPECT_TRUE(e2e::waitForText(s, "virelo: the terminal has 30 x", 1000));
}

}  // namespace
