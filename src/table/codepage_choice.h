// The code page of a table's text, and why: chosen from the command line, the
// table's .cpg file, the language driver byte of its header, or its records.
//
// The rules are pure functions of bytes (pageOfCpgText, pageOfDriver,
// looksLikeUtf8, choosePage), so they can be tried on any buffer; chooseForTable
// reads what they need from the file system. The choice in force for the table
// being viewed is kept here for Help, --structure and F6.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/codepage.h"

namespace table {

// Where a code page came from.
enum class PageSource { commandLine, cpgFile, languageDriver, detected, guessed, byDefault, chosenWithF6 };

// A table's code page and why it is in force.
struct PageChoice {
  std::string name;           // as --codepage takes it: "437", "1252", "8859-1", "utf-8", ...
  PageSource source = PageSource::byDefault;  // what chose it
  uint8_t driver = 0;         // the language driver byte, for PageSource::languageDriver
};

// Bytes read of a .cpg file at most; a longer one is judged by them.
constexpr size_t maxCpgBytes = 64;

// Bytes of records looked at for UTF-8.
constexpr size_t detectionBytes = 65536;

// The page a .cpg file's text names, or "" when it names none we support.
// A UTF-8 byte-order mark before the text is skipped; the text is trimmed
// (blanks, tabs, line ends, NULs) and read case-blind:
// "UTF-8", "UTF8", "65001"; "1252", "ANSI 1252", "CP1252", "windows-1252";
// "ISO 8859-1", "ISO-8859-1", "ISO_8859-1", "88591", "8859-1"; "OEM 850", "850",
// "IBM850", "DOS850", ... for every page codepage::select takes.
std::string pageOfCpgText(std::string_view text);

// The page of a language driver byte (header offset 29) by the standard table of
// driver ids; "" for 0x00 (none given) and for an id the table lacks. An id
// whose page we do not support gives "437".
std::string pageOfDriver(uint8_t id);

// True when `bytes` hold at least one byte above 0x7F and every such byte belongs
// to a valid UTF-8 sequence. When `windowCut` (more of the file follows the
// bytes), a sequence cut off by their end is left out of the judgement.
bool looksLikeUtf8(const unsigned char* bytes, size_t n, bool windowCut);

// The choice, the first rule that applies: `commandLine` when not empty; the page
// `cpgText` names when haveCpg and it names one; the driver byte's page when it
// has one; "utf-8" when looksLikeUtf8(records, n, windowCut); the page
// guessPage (table/pageguess) finds in the records, when it finds one other
// than 437; else "437".
PageChoice choosePage(std::string_view commandLine, bool haveCpg, std::string_view cpgText,
                      uint8_t driver, const unsigned char* records, size_t n, bool windowCut);

// The choice for the table at `path`: reads its .cpg file (the same name with the
// extension .cpg in any case, at most maxCpgBytes; an empty, unreadable or
// binary one, or a directory, names nothing), the driver byte at offset 29 and
// the first detectionBytes of records after a header of `headerLength` bytes,
// each only when what comes before it names no page.
// Nothing read can fail it: what cannot be read counts as absent.
PageChoice chooseForTable(const std::string& path, std::string_view commandLine, uint16_t headerLength);

// " Code page NAME (SOURCE)": SOURCE "command line", "cpg file", "language
// driver 0x57", "detected", "guessed from the text", "default" or "chosen with F6".
std::string pageLine(const PageChoice& c);

// Puts `c` in force for the table being viewed: the active code page
// (codepage::select) and the case-blind fold (codepage::setCaseFold). A page iconv
// cannot convert gives 437 by default instead; returns false then.
bool usePage(const PageChoice& c);

// The choice in force (437 by default at start).
const PageChoice& pageInForce();

// The page --codepage named, canonical ("" when none was given: each table
// chooses its own). Kept for every table of the run.
void setCommandLinePage(std::string_view name);

struct Table;

// Chooses the page of table `t` (its header read) with the command-line page,
// puts it in force and keeps the choice in t.page.
void useTablesPage(Table& t);

// Chooses the page of table `t` (its header read) as useTablesPage does, keeps
// the choice in t.page and returns the page, without putting anything in force
// (437 when iconv cannot convert the one chosen). Safe on any thread while no
// other changes the command-line page.
codepage::Page tablesPage(Table& t);

}  // namespace table
