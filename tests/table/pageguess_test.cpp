// The page guess on tables written in each page from known words: the page
// guessed must read every word back as it was written (pages that share those
// letters, such as 437 and 850 for "Zürich", read them alike).
#include "table/pageguess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"
#include "support/dbf.h"
#include "table/codepage_choice.h"

namespace {

struct Words {
  const char* page;                // the page the words are written in
  std::vector<std::string> words;  // UTF-8
};

const std::vector<std::string> western = {"Göteborg", "Tårneby", "Crucilândia", "München", "Señora", "Français",
                                          "Ærøskøbing", "São Paulo", "Zürich", "Málaga", "Besançon", "Jönköping"};
const std::vector<std::string> central = {"Hněvošický", "Přerov", "Łódź", "Kraków", "Gdańsk", "Székesfehérvár",
                                          "Győr", "Ústí nad Labem", "Žilina", "Třebíč", "Wrocław", "Košice"};
const std::vector<std::string> russian = {"Москва", "Новосибирск", "Екатеринбург", "Санкт-Петербург",
                                          "Нижний Новгород", "Челябинск"};
const std::vector<std::string> greek = {"Αθήνα", "Θεσσαλονίκη", "Πάτρα", "Ηράκλειο", "Λάρισα", "Βόλος"};
const std::vector<std::string> turkish = {"İstanbul", "Çanakkale", "Eskişehir", "Muğla", "Şanlıurfa", "Gümüşhane"};
const std::vector<std::string> baltic = {"Šiauliai", "Klaipėda", "Jūrmala", "Rēzekne", "Liepāja", "Kėdainiai"};
const std::vector<std::string> hebrew = {"ירושלים", "תל אביב", "חיפה", "באר שבע"};
const std::vector<std::string> arabic = {"القاهرة", "الرياض", "بيروت", "دمشق"};
const std::vector<std::string> thai = {"กรุงเทพ", "เชียงใหม่", "ภูเก็ต", "ขอนแก่น"};

// `words` in `page`, as the records of a name table: each word in a field of
// 20 bytes, with an ASCII street and a number beside it.
std::string recordsIn(const std::string& page, const std::vector<std::string>& words, int rounds) {
  std::string error;
  EXPECT_TRUE(codepage::select(page, error)) << error;
  std::string out;
  for (int r = 0; r < rounds; ++r)
    for (const std::string& w : words) {
      std::string bytes;
      EXPECT_TRUE(codepage::fromUtf8(w, bytes)) << page << " " << w;
      bytes.resize(20, ' ');
      out += " " + bytes + "Main Street " + std::to_string(100 + r) + "      ";
    }
  return out;
}

// The text as the guessed page (437 when none) reads it.
std::string readBack(const std::string& bytes) {
  const std::string guess = table::guessPage(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  std::string error;
  EXPECT_TRUE(codepage::select(guess.empty() ? "437" : guess, error)) << error;
  return codepage::toUtf8(bytes);
}

std::string asUtf8Records(const std::string& page, const std::vector<std::string>& words, int rounds) {
  const std::string bytes = recordsIn(page, words, rounds);
  std::string error;
  codepage::select(page, error);
  return codepage::toUtf8(bytes);
}

TEST(PageGuess, EachPageReadsItsOwnWordsBack) {
  const Words cases[] = {
      {"1252", western}, {"850", western},  {"1250", central}, {"852", central},   {"1251", russian},
      {"866", russian},  {"1253", greek},   {"737", greek},    {"1254", turkish},  {"857", turkish},
      {"1257", baltic},  {"862", hebrew},   {"1256", arabic},   {"874", thai},
  };
  for (const Words& c : cases) {
    for (int rounds : {1, 20}) {
      SCOPED_TRACE(std::string(c.page) + " x" + std::to_string(rounds));
      const std::string bytes = recordsIn(c.page, c.words, rounds);
      const std::string guess = table::guessPage(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
      EXPECT_TRUE(readBack(bytes) == asUtf8Records(c.page, c.words, rounds)) << "guessed " << guess;
    }
  }
}

// One word with high bytes among many plain ones is enough.
TEST(PageGuess, AFewHighBytesAmongPlainLettersAreEnough) {
  const Words cases[] = {
      {"1252", {"Crucilândia"}}, {"1252", {"Tårneby"}}, {"1250", {"Hněvošický"}}, {"1251", {"Москва"}},
  };
  for (const Words& c : cases) {
    SCOPED_TRACE(c.words[0]);
    std::vector<std::string> words = {"Smith", "Jones", "Brown", "Miller", "Taylor", "Wilson", "Clark"};
    words.insert(words.begin() + 3, c.words[0]);
    const std::string bytes = recordsIn(c.page, words, 1);
    EXPECT_EQ(table::guessPage(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()), c.page);
  }
}

// The screens and letters of a DOS program stay 437; plain ASCII guesses nothing.
TEST(PageGuess, DosScreensAndPlainTextStay437) {
  const std::vector<std::string> dos = {"┌──────────┐", "│ Müller   │", "│ Straße   │", "╞══════════╡",
                                        "│ Größe ½  │", "└──────────┘", "Café", "Zürich"};
  const std::string bytes = recordsIn("437", dos, 3);
  EXPECT_EQ(table::guessPage(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()), "");
  const std::string plain = recordsIn("437", {"Smith", "Jones"}, 5);
  EXPECT_EQ(table::guessPage(reinterpret_cast<const unsigned char*>(plain.data()), plain.size()), "");
  EXPECT_EQ(table::guessPage(nullptr, 0), "");
}

// A table that names no page and holds 1252 text says so in its page line.
TEST(PageGuess, AnUnmarkedTableSaysItsPageWasGuessed) {
  const std::string text = recordsIn("1252", western, 2);
  std::vector<std::string> records;
  for (size_t at = 0; at + 40 <= text.size(); at += 40) records.push_back(text.substr(at, 40));
  std::string image = testdbf::makeTable({{"TEXT", 'C', 40}}, records);
  image[29] = 0;
  const std::string path = testdbf::writeFile("guessed.dbf", image);
  const auto headerLength = static_cast<uint16_t>(static_cast<uint8_t>(image[8]) | static_cast<uint8_t>(image[9]) << 8);
  const table::PageChoice c = table::chooseForTable(path, "", headerLength);
  EXPECT_EQ(table::pageLine(c), " Code page 1252 (guessed from the text)");
  std::string error;
  codepage::select("437", error);
}

}  // namespace

namespace {

// Tables of three words drawn from one page's list among four ASCII names: at
// least 90 % read back right over every page, 200 draws each. Pages whose words
// share few letters with another page's (Turkish and 1252's Icelandic letters,
// Greek and Cyrillic) are the hard ones; the share of each is printed.
TEST(PageGuess, ThreeWordTablesReadRight) {
  const Words cases[] = {
      {"1252", western}, {"850", western}, {"1250", central}, {"852", central}, {"1251", russian},
      {"866", russian},  {"1253", greek},  {"737", greek},    {"1254", turkish}, {"857", turkish},
      {"1257", baltic},  {"862", hebrew},  {"1256", arabic},  {"874", thai},
  };
  uint32_t seed = 2024;
  int right = 0, total = 0;
  for (const Words& c : cases) {
    int pageRight = 0;
    for (int draw = 0; draw < 200; ++draw) {
      std::vector<std::string> words = {"Smith", "Jones", "Brown", "Miller"};
      for (int k = 0; k < 3; ++k) {
        seed = seed * 1103515245u + 12345u;
        words.insert(words.begin() + (seed >> 8) % words.size(), c.words[(seed >> 16) % c.words.size()]);
      }
      const std::string bytes = recordsIn(c.page, words, 1);
      const bool ok = readBack(bytes) == asUtf8Records(c.page, words, 1);
      pageRight += ok;
    }
    std::printf("[          ] page %s: %d of 200 read right\n", c.page, pageRight);
    right += pageRight;
    total += 200;
  }
  EXPECT_GE(right * 100, total * 90) << right << " of " << total;
}

}  // namespace
