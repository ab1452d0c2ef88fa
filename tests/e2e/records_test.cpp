// Records as the file holds them, end to end: header counts the file does not
// back (through --find, --structure, End, F4 and Help), the empty-text search
// over records of every length, and the marks of deleted records on screen.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

using e2e::Session;

// A temporary directory for the test's tables, removed with them at the end.
struct TempDir {
  // Set only once mkdtemp has made the directory; write() and the destructor build on it.
  std::string path;
  // Each write() adds an entry, so a name written in a loop is listed once per case. The first
  // unlink removes the file; the later ones fail and their result is ignored.
  std::vector<std::string> files;
  TempDir() {
    // mkdtemp puts the real name over the X's in place, so this has to be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/virelo-e2e-records-XXXXXX";
    if (::mkdtemp(pattern) != nullptr) path = pattern;
  }
  ~TempDir() {
    // The files go first because rmdir removes only an empty directory.
    for (const std::string& f : files) ::unlink(f.c_str());
    ::rmdir(path.c_str());
  }
  // Opening with "wb" empties an existing file, so a loop can reuse one name and each case sees
  // only its own bytes.
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string file = path + "/" + name;
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (f != nullptr) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    files.push_back(file);
    return file;
  }
};

// Stores the low `bytes` bytes of `v`, lowest first, as the dBASE header wants its numbers: 5000
// (0x1388) in 4 bytes becomes 88 13 00 00. The image must already reach past at + bytes.
void put(std::string& image, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) image[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A table whose header says `count` records of `recordLength` bytes, with one
// field of `width` bytes (none when 0), followed by `body`.
std::string table(uint32_t count, int recordLength, int width, const std::string& body) {
  // 32 bytes of fixed header, 32 for the one field descriptor if there is one, and 1 for the
  // terminator: 65 or 33.
  const size_t headerLength = width > 0 ? 65 : 33;
  std::string image(headerLength, '\0');
  image[0] = 3;
  // The count is written as given and never compared with `body`; that is how the tests get
  // headers that claim too much or too little.
  put(image, 4, count, 4);
  put(image, 8, static_cast<uint32_t>(headerLength), 2);
  put(image, 10, static_cast<uint32_t>(recordLength), 2);
  if (width > 0) {
    // The descriptor starts at 32: the name (its other bytes stay zero), the type at +11, the
    // width in a single byte at +16, so 255 is the widest field possible here.
    image.replace(32, 1, "V");
    image[32 + 11] = 'C';
    image[32 + 16] = static_cast<char>(width);
  }
  image[headerLength - 1] = 0x0D;
  return image + body;
}

// Records "001" ... of 4 bytes (flag and 3 digits).
std::string numbered(int records) {
  std::string body;
  char buf[8];
  for (int i = 1; i <= records; ++i) {
    // Three digits keep each record at 4 bytes up to record 999, and the leading space is the flag
    // of a record that is not deleted.
    std::snprintf(buf, sizeof buf, " %03d", i);
    body += buf;
  }
  return body;
}

TEST(Records, CountsTheFileDoesNotBackThroughFindAndStructure) {
  struct Case {
    const char* what;
    uint32_t count;
    // The bytes after the header. 50 records are 200 bytes; cut to 198 they hold 49 whole records
    // (196 bytes) and 2 bytes of the last. An end mark after the cut makes 199, still one short of
    // a 50th record.
    std::string body;
    std::string found;      // --find '' --first 48
    // Empty when header and file agree; the second line is then the code page line.
    std::string countLine;  // the structure's second line
  } cases[] = {
      {"as written", 50, numbered(50) + "\x1A", "048 \n049 \n050 \n", ""},
      {"no end mark", 50, numbered(50), "048 \n049 \n050 \n", ""},
      {"a count of 5000", 5000, numbered(50) + "\x1A", "048 \n049 \n050 \n", "Header says 5000 records; the file holds 50"},
      {"... without the end mark", 5000, numbered(50), "048 \n049 \n050 \n", "Header says 5000 records; the file holds 50"},
      {"cut inside the last record", 50, numbered(50).substr(0, 198), "048 \n049 \n", "Header says 50 records; the file holds 49"},
      {"... with the end mark after", 50, numbered(50).substr(0, 198) + "\x1A", "048 \n049 \n", "Header says 50 records; the file holds 49"},
      {"more records than the count", 49, numbered(50) + "\x1A", "048 \n049 \n", "Header says 49 records; the file holds 50 (1 left out)"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.write("counts.dbf", table(c.count, 4, 3, c.body));
    // Starting at record 48 prints just the tail, where a wrong count would show as missing or
    // extra lines.
    const e2e::RunResult found = e2e::runProgram({"--find", "", "--first", "48", path});
    EXPECT_EQ(found.status, 0);
    EXPECT_EQ(found.out, c.found);
    const e2e::RunResult structure = e2e::runProgram({"--structure", path});
    EXPECT_EQ(structure.status, 0);
    const size_t lineEnd = structure.out.find('\n');
    ASSERT_NE(lineEnd, std::string::npos);
    // The text between the first and the second newline, without either.
    const std::string second = structure.out.substr(lineEnd + 1, structure.out.find('\n', lineEnd + 1) - lineEnd - 1);
    EXPECT_EQ(second, c.countLine.empty() ? " Code page 437 (default)" : " " + c.countLine);
  }
}

// Every record once, in order, whatever the record length.
TEST(Records, EmptyTextFindsEveryRecordOnceForEveryLength) {
  struct Case {
    // Length 1 is a flag with no field at all, and 65535 is the most the header's two bytes can
    // say; there the field covers only the first 255 bytes of the record.
    int recordLength, width, records;
  } cases[] = {{1, 0, 71}, {2, 1, 30}, {3, 2, 30}, {65535, 255, 3}};
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recordLength);
    std::string body;
    // One letter repeated fills a record, so the data can never contain the " of " looked for
    // below. With length 1 the body is 71 spaces and the end mark, which is itself as long as a
    // record and must not count as a 72nd.
    for (int i = 0; i < c.records; ++i) body += ' ' + std::string(static_cast<size_t>(c.recordLength - 1), static_cast<char>('a' + i % 26));
    const std::string path = dir.write("every.dbf", table(5000, c.recordLength, c.width, body + "\x1A"));
    const e2e::RunResult r = e2e::runProgram({"--find", "", "-n", path});
    EXPECT_EQ(r.status, 0);
    std::string headings;
    // Collects the whole line around each " of ", giving "1 of 30;2 of 30;..." for 30 records. A
    // heading at the very start of the output has no newline before it, hence the 0.
    for (size_t at = 0; (at = r.out.find(" of ", at)) != std::string::npos; ++at) {
      const size_t lineStart = r.out.rfind('\n', at) == std::string::npos ? 0 : r.out.rfind('\n', at) + 1;
      headings += r.out.substr(lineStart, r.out.find('\n', at) - lineStart) + ";";
    }
    // Comparing the joined headings catches a record that is missing, repeated or out of order.
    std::string expected;
    for (int i = 1; i <= c.records; ++i) expected += std::to_string(i) + " of " + std::to_string(c.records) + ";";
    EXPECT_EQ(headings, expected);
  }
}

TEST(Records, EndGotoAndHelpStopAtTheRecordsHeld) {
  TempDir dir;
  const std::string path = dir.write("claims.dbf", table(5000, 4, 3, numbered(50) + "\x1A"));
  Session s;
  ASSERT_TRUE(e2e::startProgram(s, {path}));
  ASSERT_TRUE(e2e::waitForText(s, "        1   of      50"));
  e2e::sendKeys(s, {"End"});
  ASSERT_TRUE(e2e::waitForText(s, "       50   of      50"));
  EXPECT_NE(e2e::screenText(s).find("050│"), std::string::npos) << e2e::screenText(s);
  // Leaves record 50, so that the goto has to bring the view back to it. 4999 is within the
  // header's count but far past the 50 records held.
  e2e::sendKeys(s, {"Home"});
  ASSERT_TRUE(e2e::answerDialog(s, "F4", "Goto record", "4999"));
  ASSERT_TRUE(e2e::waitForText(s, "       50   of      50"));
  e2e::sendKeys(s, {"PageUp", "PageDown"});
  ASSERT_TRUE(e2e::waitForText(s, "       50   of      50"));
  e2e::sendKeys(s, {"F1"});
  ASSERT_TRUE(e2e::waitForText(s, "Header says 5000 records; the file holds 50"));
  e2e::sendKeys(s, {"Space"});
  ASSERT_TRUE(e2e::waitForText(s, "       50   of      50"));
  EXPECT_TRUE(e2e::quitViaSelector(s));
}

// customers.dbf: every 17th record is deleted.
TEST(Records, DeletedRecordsAreMarkedInBothViews) {
  Session s;
  ASSERT_TRUE(e2e::startProgram(s, {e2e::sourcePath("examples/customers.dbf")}));
  ASSERT_TRUE(e2e::waitForText(s, "        1   of     300"));
  const std::string screen = e2e::screenText(s);
  std::vector<std::string> rows;
  // Splits the screen into rows. The last one may have no newline, so min turns npos into the end
  // of the text; `at` then becomes size + 1 and ends the loop.
  for (size_t at = 0; at <= screen.size();) {
    const size_t end = std::min(screen.find('\n', at), screen.size());
    rows.push_back(screen.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_GT(rows.size(), 19u);
  // Records start on screen row 3, so record n is at rows[n + 1]. A deleted record's row has "*"
  // and no column line; record 16 above it shows the normal form.
  EXPECT_EQ(rows[18].find("│"), std::string::npos) << rows[18];  // record 17, screen row 19
  EXPECT_NE(rows[18].find("*"), std::string::npos) << rows[18];
  EXPECT_NE(rows[17].find("│"), std::string::npos) << rows[17];
  e2e::sendKeys(s, {"F3"});
  ASSERT_TRUE(e2e::answerDialog(s, "F4", "Goto record", "17"));
  ASSERT_TRUE(e2e::waitForText(s, "       17   of     300 DELETED"));
  e2e::sendKeys(s, {"Down"});
  ASSERT_TRUE(e2e::waitForText(s, "       18   of     300"));
  EXPECT_EQ(e2e::screenText(s).find("DELETED"), std::string::npos);
  EXPECT_TRUE(e2e::quitViaSelector(s));
}

}  // namespace
