/*
 * Runs print jobs through printdest against real files, FIFOs and child commands, and checks both
 * what arrives and what is left behind. Each job goes through runJob, which opens, writes and
 * closes it and returns the result of the close. A destination starting with "|" names a command
 * that gets the bytes on its input; anything else is a path to append to. Several tests also
 * compare the number of open descriptors before and after, so one left open by an earlier step
 * would show up.
 */
#include "platform/printdest.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "support/dbf.h"

namespace {

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// The count includes ".", ".." and the descriptor opendir itself holds, so it is higher than the
// true number. The excess is the same on each call, so only the comparison of two counts means
// anything.
int openDescriptors() {
  int n = 0;
  DIR* d = ::opendir("/proc/self/fd");
  while (d && ::readdir(d)) ++n;
  if (d) ::closedir(d);
  return n;
}

// One whole job: open, write each piece, close.
bool runJob(const std::string& destination, std::initializer_list<std::string_view> pieces) {
  printdest::Job job;
  printdest::openJob(job, destination);
  // Expected even for a destination that cannot be opened: a failure to open shows up only in what
  // closeJob returns.
  EXPECT_TRUE(job.active);
  for (std::string_view p : pieces) printdest::writeJob(job, p);
  const bool ok = printdest::closeJob(job);
  EXPECT_FALSE(job.active);
  EXPECT_EQ(job.fd, -1);
  EXPECT_EQ(job.pid, -1);
  return ok;
}

// The stall limit outlives a test, so it is set back to 0 after each one, even when an ASSERT
// leaves the test early.
class PrinterDevice : public ::testing::Test {
 protected:
  void TearDown() override { printdest::setStallLimitForTest(0); }
};

TEST_F(PrinterDevice, FilesAreAppendedToAndCommandsGetTheJobOnTheirInput) {
  const int descriptors = openDescriptors();

  const std::string file = testdbf::freshPath("file");
  EXPECT_TRUE(runJob(file, {"one\r\n", "two\r\n"}));
  EXPECT_TRUE(runJob(file, {"three\r\n"}));
  EXPECT_EQ(testdbf::readFile(file), "one\r\ntwo\r\nthree\r\n");

  // Words split on runs of blanks and tabs.
  const std::string a = testdbf::freshPath("tee-a"), b = testdbf::freshPath("tee-b");
  EXPECT_TRUE(runJob("|tee  \t" + a + "   " + b + " ", {"x\x01\xff", "y\r\n"}));
  EXPECT_EQ(testdbf::readFile(a), "x\x01\xffy\r\n");
  EXPECT_EQ(testdbf::readFile(b), "x\x01\xffy\r\n");

  // No shell: "|" and ";" are just bytes of the arguments.
  const std::string dir = testdbf::freshPath("noshell");
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  // Split at blanks alone this gives tee two file names, "one|tee" and "two;true" under dir; a
  // shell would have created "one" and "two" instead.
  EXPECT_TRUE(runJob("|tee " + dir + "/one|tee " + dir + "/two;true", {"z"}));
  EXPECT_TRUE(exists(dir + "/one|tee"));
  EXPECT_TRUE(exists(dir + "/two;true"));
  EXPECT_FALSE(exists(dir + "/one"));
  EXPECT_FALSE(exists(dir + "/two"));

  EXPECT_EQ(openDescriptors(), descriptors) << "a job left a descriptor open";
}

TEST_F(PrinterDevice, FailuresOfEveryKindFailTheJob) {
  const std::string dir = testdbf::freshPath("dir");
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  const std::string fifo = testdbf::freshPath("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int descriptors = openDescriptors();

  const struct {
    const char* what;
    std::string destination;
  } cases[] = {
      {"a directory", dir},
      {"a FIFO nobody reads", fifo},
      {"a path in a missing directory", dir + "/missing/out"},
      {"an empty path", ""},
      {"the terminal", "/dev/tty"},
      {"no command", "|"},
      {"only blanks", "| \t "},
      {"a command that does not exist", "|/nonexistent/cmd"},
      {"a command not on PATH", "|virelo-no-such-command-here"},
      {"a command that exits with 1", "|false"},
      {"a command that exits with 2 and writes to stderr", "|ls " + dir + "/missing"},
  };
  for (const auto& c : cases) EXPECT_FALSE(runJob(c.destination, {"bytes\r\n"})) << c.what;
  EXPECT_EQ(openDescriptors(), descriptors) << "a failed job left a descriptor open";
}

TEST_F(PrinterDevice, AReaderThatGoesAwayIsAFailureNotADeath) {
  // Far more than a pipe holds, so the write is still under way when the
  // command, which reads nothing, exits.
  const std::string big(1 << 20, 'x');
  EXPECT_FALSE(runJob("|true", {big}));
  // The second piece is written after the reader has gone, and must not turn the failed job into a
  // success.
  EXPECT_FALSE(runJob("|true", {big, "more"}));
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0) << "a SIGPIPE was left pending";
}

TEST_F(PrinterDevice, TheCommandsOutputNeverReachesOurs) {
  const std::string captured = testdbf::freshPath("stdout");
  // Text still buffered here would otherwise be flushed into the captured file and make it
  // non-empty.
  std::fflush(stdout);
  std::fflush(stderr);
  const int savedOut = ::dup(1), savedErr = ::dup(2);
  const int fd = ::open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(fd, 1);
  ::dup2(fd, 2);
  ::close(fd);
  // Results are kept and checked only once descriptors 1 and 2 are restored, so that those failure
  // messages reach the real output.
  const bool catOk = runJob("|cat", {"to stdout\n"});
  const bool lsOk = runJob("|ls /nonexistent-virelo-path", {"x"});
  ::dup2(savedOut, 1);
  ::dup2(savedErr, 2);
  ::close(savedOut);
  ::close(savedErr);
  EXPECT_TRUE(catOk);
  EXPECT_FALSE(lsOk);
  EXPECT_EQ(testdbf::readFile(captured), "");
}

TEST_F(PrinterDevice, AStuckReceiverOrCommandFailsInsteadOfHanging) {
  printdest::setStallLimitForTest(200);
  using clock = std::chrono::steady_clock;

  // A FIFO whose reader never reads: the write stalls once the pipe is full.
  const std::string fifo = testdbf::freshPath("stuck");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // O_NONBLOCK lets the read end open with no writer there yet; a plain open would block the test
  // here.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  auto start = clock::now();
  EXPECT_FALSE(runJob(fifo, {std::string(1 << 20, 'x')}));
  EXPECT_LT(clock::now() - start, std::chrono::seconds(5));
  ::close(reader);

  // A command that never ends: killed after the limit.
  start = clock::now();
  // The single byte fits in the pipe, so the write succeeds and it is the wait for the command's
  // exit that has to be cut short.
  EXPECT_FALSE(runJob("|sleep 60", {"x"}));
  EXPECT_LT(clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
