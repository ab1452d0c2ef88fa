#include "app/batchstructure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pool.h"
#include "support/dbf.h"

namespace {

// A table of one field named `name` (bytes of its page), with the language
// driver byte `driver` (0 for none) and, when `cpg` is not empty, a .cpg file.
std::string pagedTable(const std::string& stem, const std::string& name, unsigned char driver, const std::string& cpg) {
  std::string image = testdbf::makeTable({{name, 'C', 12}, {"N", 'N', 4}}, {"abc            1"});
  image[29] = static_cast<char>(driver);
  if (!cpg.empty()) testdbf::writeFile(stem + ".cpg", cpg);
  return testdbf::writeFile(stem + ".dbf", image);
}

struct Case {
  std::string stem;        // the file's name without .dbf
  std::string name;        // the field's name as stored
  unsigned char driver;    // language driver byte
  std::string cpg;         // .cpg file's text
  std::string jsonName;    // the name in the JSON object
  std::string storedLine;  // its field line's start, bytes as stored
  std::string shownLine;   // that line to a terminal, UTF-8
  std::string shownPath;   // the file name to a terminal
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"\xD1\x81\xD1\x82\xD0\xBE\xD0\xBB-866", "\x8F\xE0\xA8\xA2", 0x26, "", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2",
       "     1        \x8F\xE0\xA8\xA2  Character",
       "     1        \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2  Character",
       "\xD1\x81\xD1\x82\xD0\xBE\xD0\xBB-866.dbf"},
      {"\xD1\x81\xD1\x82\xD0\xBE\xD0\xBB-1252", "M\xDCLLER", 0x57, "", "M\xC3\x9CLLER",
       "     1      M\xDCLLER  Character", "     1      M\xC3\x9CLLER  Character", std::string(4, '?') + "-1252.dbf"},
      // Two characters of four bytes: aligned by the cells they take.
      {"utf8-names", "\xC3\x84\xC3\x96", 0, "UTF-8", "\xC3\x84\xC3\x96",
       "     1          \xC3\x84\xC3\x96  Character", "     1          \xC3\x84\xC3\x96  Character",
       "utf8-names.dbf"},
      {"plain-437", "NAME", 0, "", "NAME", "     1        NAME  Character", "     1        NAME  Character",
       "plain-437.dbf"},
  };
  return all;
}

// Each table's structure in its own code page: the names decoded, aligned and
// shown to a terminal by that page, whatever page another table has.
TEST(BatchStructure, EachTableInItsOwnPage) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.stem);
    const std::string path = pagedTable(c.stem, c.name, c.driver, c.cpg);
    const batchstructure::Structure json = batchstructure::structureOf(path, true, false);
    EXPECT_FALSE(json.failed);
    EXPECT_NE(json.out.find("\"fields\":[{\"name\":\"" + c.jsonName + "\",\"type\":\"C\""), std::string::npos) << json.out;
    const batchstructure::Structure stored = batchstructure::structureOf(path, false, false);
    EXPECT_EQ(stored.out.rfind(" " + path + " ", 0), 0u) << stored.out;
    EXPECT_NE(stored.out.find("\n" + c.storedLine), std::string::npos) << stored.out;
    const batchstructure::Structure shown = batchstructure::structureOf(path, false, true);
    EXPECT_NE(shown.out.find("\n" + c.shownLine), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("/" + c.shownPath + " "), std::string::npos) << shown.out;
  }
  const std::vector<std::pair<std::string, std::string>> failing = {
      {testdbf::tempDir() + "/structure-none.dbf", "No such file or directory (error 2)"},
      {testdbf::writeFile("structure-text.dbf", "just some text\n"), "not a dBASE table"},
  };
  for (const auto& [path, why] : failing) {
    const batchstructure::Structure s = batchstructure::structureOf(path, false, false);
    EXPECT_TRUE(s.failed);
    EXPECT_EQ(s.out, "");
    EXPECT_EQ(s.errors.rfind("virelo: " + path + ": " + why, 0), 0u) << s.errors;
  }
}

// Many tables' structures made at once on the pool are the ones made one
// after another.
TEST(BatchStructure, MadeAtOnceAsOneAfterAnother) {
  std::vector<std::string> paths;
  for (const Case& c : cases()) paths.push_back(pagedTable(c.stem, c.name, c.driver, c.cpg));
  paths.push_back(testdbf::tempDir() + "/structure-none.dbf");
  std::vector<batchstructure::Structure> alone;
  for (int k = 0; k < 3; ++k)
    for (const std::string& path : paths) alone.push_back(batchstructure::structureOf(path, k == 0, k == 2));
  pool::Pool workers(8);
  const int64_t rounds = 8;
  std::vector<batchstructure::Structure> together(alone.size() * rounds);
  pool::forEach(workers, 8, static_cast<int64_t>(together.size()), [&](int64_t i) {
    const size_t k = static_cast<size_t>(i) % alone.size();
    const size_t kind = k / paths.size();
    together[static_cast<size_t>(i)] = batchstructure::structureOf(paths[k % paths.size()], kind == 0, kind == 2);
  });
  for (size_t i = 0; i < together.size(); ++i) {
    const batchstructure::Structure& a = alone[i % alone.size()];
    EXPECT_EQ(together[i].out, a.out) << i;
    EXPECT_EQ(together[i].errors, a.errors) << i;
    EXPECT_EQ(together[i].failed, a.failed) << i;
  }
}

}  // namespace
