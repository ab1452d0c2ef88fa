/*
 * Tests the file layer against real files, links and pipes made under a temporary directory,
 * comparing bytes, listings and path parts with literal results. A directory has to exist before a
 * fixture is written into it, so each test makes its own first where it needs one. A fatal error
 * ends the process, so those checks run in a child and judge its exit code and message. The form
 * of a message depends on what descriptor 2 refers to, which one test therefore redirects.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

#include "support/dbf.h"
#include "support/pty.h"

namespace {

// Keeps the order of the entries, so comparing names also checks the sorting.
std::vector<std::string> names(const std::vector<files::DirEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.name);
  return out;
}

TEST(Files, ByteStreamDeliversEveryByteThenEndOfFileMarks) {
  std::string bytes;
  // Stepping by 7 modulo 256 passes through every byte value, so 26 also occurs in the middle of
  // the file, where it must come back as data and not end the stream.
  for (int i = 0; i < 5000; ++i) bytes += static_cast<char>(i * 7);
  bytes += std::string("\x1A\x0D\x0A\x00", 4);
  const std::string path = testdbf::writeFile("stream.bin", bytes);
  files::ByteStream s;
  files::openByteStream(s, path);
  for (size_t i = 0; i < bytes.size(); ++i)
    ASSERT_EQ(files::readByte(s), static_cast<unsigned char>(bytes[i])) << "byte " << i;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(files::readByte(s), 26);
  files::closeByteStream(s);
  EXPECT_EQ(s.fd, -1);
}

TEST(Files, BlockReadsStartAtTheSeekPosition) {
  const std::string path = testdbf::writeFile("blocks.bin", "0123456789");
  files::TableFile f;
  files::openTableFile(f, path);
  unsigned char buf[16] = {};
  files::seekTableFile(f, 3);
  EXPECT_EQ(files::readTableBlock(f, buf, 4), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "3456");
  EXPECT_EQ(files::readTableBlock(f, buf, 10), 3u);  // short at the end
  EXPECT_EQ(files::readTableBlock(f, buf, 10), 0u);  // nothing past it
  files::seekTableFile(f, 100);
  EXPECT_EQ(files::readTableBlock(f, buf, 10), 0u);
  files::closeTableFile(f);
}

TEST(Files, OpenTestTakesOnlyReadableRegularFiles) {
  const std::string dir = testdbf::tempDir() + "/opentest";
  ::mkdir(dir.c_str(), 0755);
  testdbf::writeFile("opentest/t.dbf", "x");
  ::mkfifo((dir + "/fifo.dbf").c_str(), 0644);  // opening it must not block
  ::symlink("t.dbf", (dir + "/link.dbf").c_str());
  ::symlink("nowhere.dbf", (dir + "/dangling.dbf").c_str());
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {
      {dir + "/t.dbf", true},     {dir + "/link.dbf", true},   {dir + "/fifo.dbf", false},
      {dir, false},               {dir + "/*.dbf", false},     {dir + "/dangling.dbf", false},
      {"", false},                {"/dev/null", false},        {dir + "/none.dbf", false},
  };
  // A pattern is taken as a plain name, so *.dbf fails although t.dbf would match it; a link is
  // judged by its target.
  for (const Case& c : cases) EXPECT_EQ(files::canOpenForReading(c.name), c.ok) << c.name;
}

TEST(Files, DirectorySearchListsByKindAndSortsCaseBlind) {
  const std::string dir = testdbf::tempDir() + "/listing";
  ::mkdir(dir.c_str(), 0755);
  for (const char* d : {"zeta", "Alpha", "beta.d", ".hidden"}) ::mkdir((dir + "/" + d).c_str(), 0755);
  for (const char* f : {"cust.dbf", "ACCT.DBF", "notes.txt", ".secret.dbf", "b.dbf"})
    testdbf::writeFile(std::string("listing/") + f, "x");
  ::symlink("cust.dbf", (dir + "/alias.dbf").c_str());
  ::mkfifo((dir + "/pipe.dbf").c_str(), 0644);
  ::mkdir((dir + "/table.dbf").c_str(), 0755);  // a directory that looks like a table

  EXPECT_EQ(names(files::findEntries(dir, "*", files::EntryKind::directories)),
            (std::vector<std::string>{".", "..", "Alpha", "beta.d", "table.dbf", "zeta"}));
  // The pattern ignores case, and a closing slash on the directory changes nothing. The link
  // counts as a file, while the pipe, the name with a leading dot and the directory table.dbf do
  // not appear.
  EXPECT_EQ(names(files::findEntries(dir + "/", "*.DBF", files::EntryKind::files)),
            (std::vector<std::string>{"ACCT.DBF", "alias.dbf", "b.dbf", "cust.dbf"}));
  EXPECT_EQ(names(files::findEntries(dir, "c?st.*", files::EntryKind::files)),
            (std::vector<std::string>{"cust.dbf"}));
  EXPECT_TRUE(files::findEntries(dir + "/missing", "*", files::EntryKind::directories).empty());
  for (const auto& e : files::findEntries(dir, "*", files::EntryKind::directories))
    EXPECT_TRUE(e.directory);
}

TEST(Files, UnreadableFilesAreNotListed) {
  // Permission bits do not stop root from reading, so closed.dbf would be listed.
  if (::geteuid() == 0) GTEST_SKIP() << "root can read every file";
  const std::string dir = testdbf::tempDir() + "/unreadable";
  ::mkdir(dir.c_str(), 0755);
  testdbf::writeFile("unreadable/open.dbf", "x");
  const std::string closed = testdbf::writeFile("unreadable/closed.dbf", "x");
  ::chmod(closed.c_str(), 0);
  const std::string readOnly = testdbf::writeFile("unreadable/ro.dbf", "x");
  ::chmod(readOnly.c_str(), 0444);
  EXPECT_EQ(names(files::findEntries(dir, "*.dbf", files::EntryKind::files)),
            (std::vector<std::string>{"open.dbf", "ro.dbf"}));
}

TEST(Files, ExpandPathResolvesDotsAndKeepsCase) {
  char* cwd = ::getcwd(nullptr, 0);
  const std::string here = cwd;
  std::free(cwd);
  // An input that is empty or ends in a slash, . or .. gives a directory with one closing slash,
  // and .. at the root stays there. In /data/./x/../Cust.dbf the . goes and .. takes x with it.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", here + "/"},
      {".", here + "/"},
      {"/data/Cust.DBF", "/data/Cust.DBF"},
      {"/data/./x/../Cust.dbf", "/data/Cust.dbf"},
      {"/data//sub///", "/data/sub/"},
      {"/data/sub/..", "/data/"},
      {"/data/sub/.", "/data/sub/"},
      {"/../../x", "/x"},
      {"/", "/"},
      {"/data/*.DBF", "/data/*.DBF"},
      {"rel/t.dbf", here + "/rel/t.dbf"},
  };
  for (const Case& c : cases) EXPECT_EQ(files::expandPath(c.in), c.out) << c.in;
}

TEST(Files, SplitPathTakesTheExtensionFromTheLastPart) {
  struct Case {
    std::string in, dir, name, ext;
  } cases[] = {
      {"/data/cust.dbf", "/data/", "cust", ".dbf"},
      {"/data/x.DAT", "/data/", "x", ".DAT"},
      {"/my.dir/cust", "/my.dir/", "cust", ""},
      {"/data/a.b.c", "/data/", "a.b", ".c"},
      {"/data/", "/data/", "", ""},
      {"cust.dbf", "", "cust", ".dbf"},
      {"/data/*.DBF", "/data/", "*", ".DBF"},
  };
  for (const Case& c : cases) {
    // The extension starts at the last dot after the last slash: a.b.c gives a.b and .c, while the
    // dot in /my.dir/cust belongs to the directory. The three parts joined give the input back.
    const files::SplitPath s = files::splitPath(c.in);
    EXPECT_EQ(s.dir, c.dir) << c.in;
    EXPECT_EQ(s.name, c.name) << c.in;
    EXPECT_EQ(s.ext, c.ext) << c.in;
  }
}

TEST(FilesDeathTest, FatalErrorsReportAndExitWithTheirCode) {
  // This style runs the test program anew for each child, which repeats the body up to the
  // statement under test.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(files::fatalError("/data/cust.dbf", 13), ::testing::ExitedWithCode(13),
              "^virelo: /data/cust.dbf: Permission denied \\(error 13\\)\n$");
  // Error 0 exits with 1, since an exit code of 0 would report success.
  EXPECT_EXIT(files::fatalError("x", 0), ::testing::ExitedWithCode(1), "error 0");
  files::TableFile f;
  const std::string path = testdbf::writeFile("neg.bin", "abc");
  files::openTableFile(f, path);
  EXPECT_EXIT(files::seekTableFile(f, -1), ::testing::ExitedWithCode(22), "neg.bin");
  files::closeTableFile(f);
}

// Outside text in a message is escaped when standard error is a terminal, and
// left as it is for a file or a pipe.
TEST(FilesDeathTest, OutsideTextInMessagesToATerminalIsEscaped) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child keeps the pty of this process
  testpty::Pty pty;
  ASSERT_TRUE(testpty::open(pty));
  // The child's message goes to the pseudo-terminal, so the pattern for standard error is empty
  // and the text is read back from the pty below.
  EXPECT_EXIT(
      {
        ::dup2(pty.terminal, 2);
        files::fatalError("\x1b]0;PWNED\a\x1b[2J.dbf", 2);
      },
      ::testing::ExitedWithCode(2), "");
  EXPECT_EQ(testpty::written(pty), "virelo: \\x1b]0;PWNED\\x07\\x1b[2J.dbf: No such file or directory (error 2)\n");

  const struct {
    std::string outside, shown;
  } cases[] = {
      {"plain.dbf", "plain.dbf"},
      {"caf\xC3\xA9 \xE6\x97\xA5", "caf\xC3\xA9 \xE6\x97\xA5"},  // whole UTF-8 characters stay
      {"tab\there\x7F", "tab\\x09here\\x7f"},
      {"csi\xC2\x9B" "2J", "csi\\xc2\\x9b" "2J"},  // a C1 control in UTF-8
      {"bad\xFF\xC3", "bad\\xff\\xc3"},            // no UTF-8
  };
  // messageText looks at descriptor 2 on each call, so it is switched twice a round and put back
  // before the checks.
  const int saved = ::dup(2);
  for (const auto& c : cases) {
    ::dup2(pty.terminal, 2);
    const std::string onTerminal = files::messageText(c.outside);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::close(null);
    const std::string onFile = files::messageText(c.outside);
    ::dup2(saved, 2);
    EXPECT_EQ(onTerminal, c.shown);
    EXPECT_EQ(onFile, c.outside);
  }
  ::close(saved);
  testpty::close(pty);
}

// Threads that meet a read error at once (the export's) report it once.
[[noreturn]] void failOnEightThreads() {
  files::setFatalStatus(5);
  // Holds the threads until all eight are ready, so that their calls come close together.
  std::latch start(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      start.arrive_and_wait();
      files::fatalError("/data/cut.dbf", 5);
    });
  for (std::thread& t : threads) t.join();
  // Reached only if every thread returned from fatalError; 97 then fails the test, which expects
  // 5.
  std::_Exit(97);
}

TEST(FilesDeathTest, AFatalErrorOnManyThreadsIsOneLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The anchors allow one message and nothing around it, so a second report would fail the match.
  EXPECT_EXIT(failOnEightThreads(), ::testing::ExitedWithCode(5),
              "^virelo: /data/cut.dbf: Input/output error \\(error 5\\)\n$");
}

}  // namespace
