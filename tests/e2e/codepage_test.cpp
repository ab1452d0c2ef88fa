// Tables in their own code pages in a real terminal: UTF-8 text drawn one
// character a cell (two for a wide one) with the frames as line drawing, F6,
// and the code page line of --structure; search texts from the command line in
// the table's page.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

namespace fs = std::filesystem;

// A directory of its own for the tables of one test, removed with them.
struct Tables {
  fs::path dir = fs::temp_directory_path() / ("virelo-e2e-codepage-" + std::to_string(::getpid()));
  Tables() { fs::create_directories(dir); }
  ~Tables() {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  std::string write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  }
};

// A table of one character field of `width` bytes named NAME, language driver
// `driver`, holding `records` (padded with blanks).
std::string table(int width, uint8_t driver, const std::vector<std::string>& records) {
  std::string image(65, '\0');
  image[0] = 3;
  image[4] = static_cast<char>(records.size());
  image[8] = 65;
  image[10] = static_cast<char>(width + 1);
  image[29] = static_cast<char>(driver);
  image.replace(32, 4, "NAME");
  image[32 + 11] = 'C';
  image[32 + 16] = static_cast<char>(width);
  image[64] = 0x0D;
  for (const std::string& r : records) image += " " + r + std::string(static_cast<size_t>(width) - r.size(), ' ');
  return image + "\x1A";
}

TEST(Codepage, Utf8TableShowsItsCharactersInsideLineDrawing) {
  Tables t;
  const std::string path = t.write("greek.dbf", table(12, 0, {"\xCE\xB7\xCE\xB5\xCE\xBB\xCE\xBB\xCE\xBF",
                                                              "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
                                                              "Lom\xC3\xA9"}));
  e2e::Session s;
  ASSERT_TRUE(e2e::startProgram(s, {path}));
  ASSERT_TRUE(e2e::waitForText(s, "ηελλο"));
  EXPECT_EQ(e2e::screenRow(s, 3), "ηελλο       │");
  EXPECT_EQ(e2e::screenRow(s, 4), "日本語      │");  // three wide characters in nine bytes
  EXPECT_EQ(e2e::screenRow(s, 5), "Lomé        │");
  EXPECT_EQ(e2e::screenRow(s, 2).substr(0, 4 + 3 * 3), "NAME───");
  // Help: its frame, and the page chosen by the records.
  e2e::sendKeys(s, {"F1"});
  ASSERT_TRUE(e2e::waitForText(s, "Code page utf-8 (detected)"));
  EXPECT_NE(e2e::screenText(s).find("╔"), std::string::npos);
  e2e::sendKeys(s, {"x"});
  ASSERT_TRUE(e2e::waitForTextGone(s, "Code page utf-8"));
  // A case-blind search typed with an accent finds its capital.
  ASSERT_TRUE(e2e::answerDialog(s, "F7", "Enter search string", "LOMÉ"));
  ASSERT_TRUE(e2e::waitForText(s, "      3   of"));
  EXPECT_EQ(e2e::screenRow(s, 3), "Lomé        │");
  EXPECT_TRUE(e2e::quitViaSelector(s));
}

TEST(Codepage, F6SwitchesAndTheFramesStay) {
  Tables t;
  const std::string path = t.write("nordic.dbf", table(10, 0x57, {"T\xE5rneby"}));
  e2e::Session s;
  ASSERT_TRUE(e2e::startProgram(s, {path}));
  ASSERT_TRUE(e2e::waitForText(s, "Tårneby"));
  EXPECT_EQ(e2e::screenRow(s, 3), "Tårneby   │");
  e2e::sendKeys(s, {"F6"});
  ASSERT_TRUE(e2e::waitForText(s, "* 1252"));
  EXPECT_NE(e2e::screenText(s).find("╔"), std::string::npos);
  e2e::sendKeys(s, {"End", "Enter"});  // utf-8, the last of the list
  ASSERT_TRUE(e2e::waitForTextGone(s, "Tårneby"));
  EXPECT_EQ(e2e::screenRow(s, 3), "Tσrneby   │");  // not UTF-8: the byte's code page 437 glyph
  EXPECT_NE(e2e::screenRow(s, 24).find("──"), std::string::npos);
  e2e::sendKeys(s, {"F1"});
  ASSERT_TRUE(e2e::waitForText(s, "Code page utf-8 (chosen with F6)"));
  e2e::sendKeys(s, {"x"});
  ASSERT_TRUE(e2e::waitForTextGone(s, "chosen with F6"));
  EXPECT_TRUE(e2e::quitViaSelector(s));
}

TEST(Codepage, BatchModesUseTheTablesPage) {
  Tables t;
  const std::string nordic = t.write("nordic.dbf", table(10, 0x57, {"T\xE5rneby", "other"}));
  const std::string polish = t.write("polish.dbf", table(10, 0, {"\x9D\xA2" "d\xAB"}));
  t.write("POLISH.CPG", "852\r\n");
  const std::string utf8 = t.write("utf8.dbf", table(14, 0, {"other", "Hn\xC4\x9Bvo\xC5\xA1ick\xC3\xBD", "\xCE\xB7\xCE\xB5\xCE\xBB\xCE\xBB\xCE\xBF"}));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // expected in stdout
    std::string err;  // expected in stderr
  } cases[] = {
      {{"--structure", polish}, 0, "\n Code page 852 (cpg file)\n", ""},
      {{"--structure", nordic}, 0, "\n Code page 1252 (language driver 0x57)\n", ""},
      {{"--codepage=UTF8", "--structure", nordic}, 0, "\n Code page utf-8 (command line)\n", ""},
      {{"--find", "tårneby", nordic}, 0, "Tårneby", ""},  // to a pipe: UTF-8, as the export writes
      {{"--find", "łódź", polish}, 0, "Łódź", ""},
      {{"--find", "tårneby", "--bytes", nordic}, 0, "T\xE5rneby", ""},  // --bytes: as stored
      {{"--find", "łódź", "--bytes", polish}, 0, "\x9D\xA2" "d\xAB", ""},
      {{"--find", "日", nordic}, 2, "", "a search text has a character that code page 1252 lacks"},
      {{"--find", "HNĚVOŠICKÝ", utf8}, 0, "Hněvošický", ""},  // every alphabet's letters fold
      {{"--find", "ΗΕΛΛΟ", utf8}, 0, "ηελλο", ""},
      {{"--find", "ΗΕΛΛΟ", "-e", utf8}, 1, "", ""},
      {{"--codepage=9999", "--structure", nordic}, 2, "", "unknown code page"},
  };
  for (const Case& c : cases) {
    const e2e::RunResult r = e2e::runProgram(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args[1] << "\n" << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << c.args[1] << "\n" << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args[1] << "\n" << r.err;
  }
}

}  // namespace
