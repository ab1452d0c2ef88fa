// The file selector in a real terminal: started without a table, with a
// directory or with a mask, in a temporary directory holding copies of the
// sample tables.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

namespace fs = std::filesystem;
using e2e::Session;

// A temporary working directory: the sample tables, a copy of one under a UTF-8
// name, and a subdirectory "data" with two of them.
class SelectorRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp") + "/virelo-sel-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    base = pattern;
    dir = base + "/work";  // a short last part: the popup's title shows it whole
    fs::create_directory(dir);
    for (const char* table : {"customers.dbf", "empty.dbf", "narrow.dbf", "wide.dbf"})
      fs::copy_file(e2e::sourcePath("examples/") + table, dir + "/" + table);
    fs::copy_file(dir + "/customers.dbf", dir + "/m\xC3\xBCller.dbf");
    fs::create_directory(dir + "/data");
    fs::copy_file(dir + "/customers.dbf", dir + "/data/customers.dbf");
    fs::copy_file(dir + "/narrow.dbf", dir + "/data/narrow.dbf");
    options.workingDir = dir;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(base, ignored);
  }

  // Esc in the selector ends the program with 0 and the terminal as it was.
  static void escOut(Session& s) {
    e2e::sendKeys(s, {"Escape"});
    int status = -1;
    ASSERT_TRUE(e2e::waitForExit(s, status));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(e2e::terminalRestored(s));
  }

  std::string base;  // the temporary directory, removed at the end
  std::string dir;   // the working directory of the run, inside base
  e2e::SessionOptions options;
};

// No table named: the current directory is listed; a table picked by its
// letters opens (a UTF-8 name by its bytes); Esc goes back to the selector, which
// lists the same directory with the table's extension; Enter on a directory
// lists it; Esc ends the program.
TEST_F(SelectorRun, PickATableGoBackEnterADirectoryAndLeave) {
  const std::string title = "work";
  Session s;
  ASSERT_TRUE(e2e::startProgram(s, {}, options));
  ASSERT_TRUE(e2e::waitForText(s, title + "/*.DBF"));
  ASSERT_TRUE(e2e::waitForText(s, " ______"));
  const std::string listing = e2e::screenText(s);
  for (const char* entry : {" ./ ", " ../ ", " data/ ", " customers.dbf ", " empty.dbf ",
                            " m\xC3\xBCller.dbf ", " narrow.dbf ", " wide.dbf "})
    EXPECT_NE(listing.find(entry), std::string::npos) << entry << "\n" << listing;
  EXPECT_LT(listing.find(" data/"), listing.find(" customers.dbf"));

  e2e::sendText(s, "m");  // from wide.dbf, round to the next name starting with "m"
  e2e::sendKeys(s, {"Enter"});
  ASSERT_TRUE(e2e::waitForText(s, "/m\xC3\xBCller.dbf"));
  EXPECT_EQ(e2e::screenText(s).find(title + "/*.DBF"), std::string::npos);

  e2e::sendKeys(s, {"Escape"});
  ASSERT_TRUE(e2e::waitForText(s, title + "/*.dbf"));
  e2e::sendText(s, "d");
  e2e::sendKeys(s, {"Enter"});
  ASSERT_TRUE(e2e::waitForText(s, "data/*.dbf"));
  ASSERT_TRUE(e2e::waitForText(s, " narrow.dbf"));
  escOut(s);
}

// A directory or a mask on the command line lists that directory; the mask
// chooses the files.
TEST_F(SelectorRun, ADirectoryOrAMaskOnTheCommandLine) {
  const struct {
    const char* arg;
    const char* title;
    bool narrowListed;
  } cases[] = {
      {"data", "data/*.DBF", true},
      {"data/*.dbf", "data/*.dbf", true},
      {"data/cu*", "data/*.DBF", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    Session s;
    ASSERT_TRUE(e2e::startProgram(s, {c.arg}, options));
    ASSERT_TRUE(e2e::waitForText(s, c.title));
    ASSERT_TRUE(e2e::waitForText(s, " ______"));
    const std::string listing = e2e::screenText(s);
    EXPECT_NE(listing.find(" customers.dbf"), std::string::npos) << listing;
    EXPECT_EQ(listing.find(" narrow.dbf") != std::string::npos, c.narrowListed) << listing;
    escOut(s);
  }
}

}  // namespace

namespace {

// A file that is no table, picked on the command line: a box says why, and the
// selector comes with its bar on the file.
TEST_F(SelectorRun, AFileThatIsNoTableGetsABoxAndTheSelectorStays) {
  {
    std::FILE* f = std::fopen((dir + "/notes.dbf").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("#id\tname\tcity\n1\tSmith\tLund\n2\tJones\tOslo\n3\tBrown\tBern\n", f);
    std::fclose(f);
  }
  Session s;
  ASSERT_TRUE(e2e::startProgram(s, {"notes.dbf"}, options));
  ASSERT_TRUE(e2e::waitForText(s, "notes.dbf: not a dBASE table (first byte 0x23)"));
  e2e::sendKeys(s, {"Enter"});
  ASSERT_TRUE(e2e::waitForText(s, " customers.dbf"));
  escOut(s);
}

}  // namespace
