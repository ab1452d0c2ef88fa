/*
 * Picks the code page for a table's text and switches the program to it. chooseForTable gathers
 * the evidence from disk in order of cost, stopping once a source names a page, and hands it to
 * choosePage, which ranks it without touching any file. useTablesPage then passes the result
 * through usePage, which changes the active page and the fold, while tablesPage builds a separate
 * page object and leaves the active one alone. Both take the command-line page from the shared K,
 * so setCommandLinePage has to run before the first table is chosen for it to count.
 */
#include "table/codepage_choice.h"

#include <array>
#include <vector>

#include "platform/codepage.h"
#include "platform/files.h"
#include "table/header.h"
#include "table/pageguess.h"
#include "table/table.h"
#include "table/values.h"
#include "platform/casefold.h"

namespace table {
namespace {

// The choice in force and what every choice starts from.
struct Choices {
  PageChoice inForce{"437", PageSource::byDefault, 0};  // the table being viewed
  std::string commandLine;                                // --codepage, "" for none
};

Choices K;

// One entry of the standard table of language driver ids.
struct Driver {
  uint8_t id;        // the byte at header offset 29
  const char* page;  // its page as codepage::select takes it; "437" for one we do not support
};

// The ids dBASE, FoxPro and the tools after them write (the table python3-dbfread
// carries), with the Macintosh pages, which we do not support, as 437.
constexpr Driver drivers[] = {
    {0x01, "437"},  {0x02, "850"},  {0x03, "1252"}, {0x04, "437"},  {0x08, "865"},  {0x09, "437"},
    {0x0A, "850"},  {0x0B, "437"},  {0x0D, "437"},  {0x0E, "850"},  {0x0F, "437"},  {0x10, "850"},
    {0x11, "437"},  {0x12, "850"},  {0x13, "932"},  {0x14, "850"},  {0x15, "437"},  {0x16, "850"},
    {0x17, "865"},  {0x18, "437"},  {0x19, "437"},  {0x1A, "850"},  {0x1B, "437"},  {0x1C, "863"},
    {0x1D, "850"},  {0x1F, "852"},  {0x22, "852"},  {0x23, "852"},  {0x24, "860"},  {0x25, "850"},
    {0x26, "866"},  {0x37, "850"},  {0x40, "852"},  {0x4D, "936"},  {0x4E, "949"},  {0x4F, "950"},
    {0x50, "874"},  {0x57, "1252"}, {0x58, "1252"}, {0x59, "1252"}, {0x64, "852"},  {0x65, "866"},
    {0x66, "865"},  {0x67, "861"},  {0x6A, "737"},  {0x6B, "857"},  {0x78, "950"},  {0x79, "949"},
    {0x7A, "936"},  {0x7B, "932"},  {0x7C, "874"},  {0x7D, "1255"}, {0x7E, "1256"}, {0x96, "437"},
    {0x97, "437"},  {0x98, "437"},  {0xC8, "1250"}, {0xC9, "1251"}, {0xCA, "1254"}, {0xCB, "1253"},
};

// NUL counts as blank, so text padded with zero bytes is trimmed like text padded with spaces.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; }

// substr stops at the end of s, so an s shorter than p compares unequal instead of reading past
// it.
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

bool allDigits(std::string_view s) {
  // Without this, a bare prefix such as "cp", empty once stripped, would pass as a number.
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// One UTF-8 sequence at bytes[i]: its length, 0 when invalid, or the bytes left
// when it is cut off by the end (`cut` set).
size_t utf8Sequence(const unsigned char* b, size_t n, size_t i, bool& cut) {
  cut = false;
  const unsigned char lead = b[i];
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  // 0x80 to 0xBF can only continue a sequence, and 0xC0 and 0xC1 could only start overlong forms
  // of ASCII, so they all end in the return of 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  for (size_t k = 1; k < length; ++k) {
    // Tested before b[i + k] is read. The bytes that are present have already passed: E2 82 at the
    // end gives cut and 2, but E2 41 gives 0.
    if (i + k >= n) {
      cut = true;
      return n - i;
    }
    const unsigned char c = b[i + k];
    if (k == 1 ? (c < low || c > high) : (c & 0xC0) != 0x80) return 0;
  }
  return length;
}

}  // namespace

std::string pageOfCpgText(std::string_view text) {
  // The mark goes first because it is not a blank and would stop the trimming at the front.
  if (startsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);  // a UTF-8 byte-order mark, as editors write it
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  std::string t;  // lower case, without blanks, hyphens and underscores
  for (char c : text) {
    if (c == ' ' || c == '-' || c == '_') continue;
    t += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  }
  if (t == "utf8" || t == "65001") return "utf-8";
  if (t == "shiftjis" || t == "sjis") return "932";
  if (t == "gbk") return "936";
  if (t == "big5") return "950";
  std::string_view v = t;
  // At most one prefix comes off. "ANSI 1252" is "ansi1252" by now and leaves "1252".
  for (std::string_view prefix : {"windows", "ansi", "oem", "ibm", "dos", "cp", "ms"})
    if (startsWith(v, prefix)) {
      v.remove_prefix(prefix.size());
      break;
    }
  // "ISO 8859-1" arrives as "iso88591" and leaves "88591", from which the next test rebuilds
  // "8859-1" by putting the hyphen back after the fourth digit.
  if (startsWith(v, "iso")) v.remove_prefix(3);
  std::string name;
  if (startsWith(v, "8859") && allDigits(v.substr(4)))
    name = "8859-" + std::string(v.substr(4));
  else if (allDigits(v))
    name = std::string(v);
  // The bare number was caught above; this catches it behind a prefix, as in "CP65001".
  if (name == "65001") return "utf-8";
  return codepage::isPageName(name) ? name : std::string();
}

std::string pageOfDriver(uint8_t id) {
  for (const Driver& d : drivers)
    if (d.id == id) return d.page;
  // An empty result means the byte says nothing, and choosePage goes on to the records. An id
  // listed as "437" is an answer and ends the search there.
  return {};
}

bool looksLikeUtf8(const unsigned char* bytes, size_t n, bool windowCut) {
  bool high = false;
  for (size_t i = 0; i < n;) {
    if (bytes[i] < 0x80) {
      ++i;
      continue;
    }
    bool cut = false;
    const size_t length = utf8Sequence(bytes, n, i, cut);
    // A sequence cut off by the end is forgiven only when the window ended before the file did; at
    // the real end of the data it is as invalid as a wrong byte.
    if (length == 0 || (cut && !windowCut)) return false;
    // A cut sequence is no evidence for UTF-8: plain ASCII followed by a lone E2 at the end of the
    // window still returns false.
    high = high || !cut;
    i += length;
  }
  // Pure ASCII gives false, since it reads the same in many pages and proves nothing.
  return high;
}

PageChoice choosePage(std::string_view commandLine, bool haveCpg, std::string_view cpgText, uint8_t driver,
                      const unsigned char* records, size_t n, bool windowCut) {
  // Returns before `records` is looked at, so callers with a command-line page may pass nullptr
  // and 0.
  if (!commandLine.empty()) return PageChoice{std::string(commandLine), PageSource::commandLine, 0};
  if (haveCpg) {
    const std::string page = pageOfCpgText(cpgText);
    // A .cpg file that names no supported page is passed over, and the driver byte gets its turn.
    if (!page.empty()) return PageChoice{page, PageSource::cpgFile, 0};
  }
  const std::string page = pageOfDriver(driver);
  if (!page.empty()) return PageChoice{page, PageSource::languageDriver, driver};
  // Tried before guessPage because valid multi-byte sequences rarely arise by chance in
  // single-byte text, which makes this the stronger evidence.
  if (looksLikeUtf8(records, n, windowCut)) return PageChoice{"utf-8", PageSource::detected, 0};
  const std::string guessed = guessPage(records, n);
  if (!guessed.empty()) return PageChoice{guessed, PageSource::guessed, 0};
  return PageChoice{"437", PageSource::byDefault, 0};
}

PageChoice chooseForTable(const std::string& path, std::string_view commandLine, uint16_t headerLength) {
  // With a page given on the command line, no file is opened at all.
  if (!commandLine.empty()) return choosePage(commandLine, false, {}, 0, nullptr, 0, false);
  // The .cpg file: the table's name with the extension .cpg, in any case.
  const files::SplitPath parts = files::splitPath(path);
  std::string cpgText;
  bool haveCpg = false;
  const std::string cpgName = files::findNameCaseBlind(parts.dir, parts.name + ".cpg");
  files::SideFile cpg;
  if (!cpgName.empty() && files::openSideFile(cpg, parts.dir + cpgName) == 0) {
    unsigned char text[maxCpgBytes];
    const int64_t got = files::readSideFile(cpg, 0, text, sizeof text);
    // An empty file (0) and a failed read (negative) both leave haveCpg false.
    if (got > 0) {
      haveCpg = true;
      cpgText.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(got));
    }
    files::closeSideFile(cpg);
  }
  // The same test choosePage makes, done early so that the table file is not opened when the .cpg
  // file settles the matter.
  if (haveCpg && !pageOfCpgText(cpgText).empty())
    return choosePage(commandLine, haveCpg, cpgText, 0, nullptr, 0, false);
  // The driver byte, then the first records only when the driver names no page.
  uint8_t driver = 0;
  std::vector<unsigned char> records;
  files::SideFile table;
  if (files::openSideFile(table, path) == 0) {
    unsigned char head[32];
    // A file shorter than 32 bytes leaves driver at 0, which the table of ids lacks, so the
    // records are consulted next.
    if (files::readSideFile(table, 0, head, sizeof head) == static_cast<int64_t>(sizeof head)) driver = head[29];
    if (pageOfDriver(driver).empty()) {
      records.resize(detectionBytes);
      const int64_t got = files::readSideFile(table, headerLength, records.data(), records.size());
      // Shrinks the buffer to what was read; otherwise its zero filling would be judged as text.
      records.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
    files::closeSideFile(table);
  }
  // A full window of 65536 bytes is taken to have been cut by its size, so a sequence broken at
  // its end is forgiven. A shorter read ended with the file, and a broken sequence there counts
  // against UTF-8.
  return choosePage(commandLine, haveCpg, cpgText, driver, records.data(), records.size(),
                    records.size() == detectionBytes);
}

std::string pageLine(const PageChoice& c) {
  std::string why;
  switch (c.source) {
    case PageSource::commandLine: why = "command line"; break;
    case PageSource::cpgFile: why = "cpg file"; break;
    case PageSource::languageDriver:
      // The driver byte is shown only here, because choosePage sets it for this source alone.
      why = "language driver 0x" + values::hexText(&c.driver, 1);
      break;
    case PageSource::detected: why = "detected"; break;
    case PageSource::guessed: why = "guessed from the text"; break;
    case PageSource::byDefault: why = "default"; break;
    case PageSource::chosenWithF6: why = "chosen with F6"; break;
  }
  return " Code page " + c.name + " (" + why + ")";
}

bool usePage(const PageChoice& c) {
  std::string error;
  PageChoice in = c;
  const bool selected = codepage::select(in.name, error);
  // After a failure 437 is selected and recorded with source byDefault, so pageLine reports what
  // is really in force and not what was asked for.
  if (!selected) {
    in = PageChoice{"437", PageSource::byDefault, 0};
    codepage::select("437", error);
  }
  in.name = codepage::activeName();  // as listed: "UTF8" is "utf-8"
  // Comes after the name was replaced by the listed one; the comparison with "utf-8" would miss
  // other spellings. It also follows the selection, so the fold is set anew whichever page won.
  codepage::setCaseFold(codepage::upperBytes(), in.name == "utf-8");
  K.inForce = in;
  // False tells the caller that 437 replaced the page; K.inForce is valid either way.
  return selected;
}

const PageChoice& pageInForce() { return K.inForce; }

void setCommandLinePage(std::string_view name) { K.commandLine = std::string(name); }

codepage::Page tablesPage(Table& t) {
  PageChoice c = chooseForTable(t.path, K.commandLine, t.info.headerLength);
  std::string error;
  codepage::Page page;
  // makePage fills the local `page`, so neither the active page nor K.inForce changes here, unlike
  // in usePage.
  if (!codepage::makePage(c.name, page, error)) {
    c = PageChoice{"437", PageSource::byDefault, 0};
    codepage::makePage("437", page, error);
  }
  // The listed name of the page actually built, so t.page agrees with the returned page after a
  // fallback too.
  c.name = codepage::pageName(*page);
  t.page = c;
  return page;
}

void useTablesPage(Table& t) {
  usePage(chooseForTable(t.path, K.commandLine, t.info.headerLength));
  // Copied from K.inForce and not from the choice, so the table records the fallback to 437 and
  // the listed name.
  t.page = K.inForce;
}

}  // namespace table
