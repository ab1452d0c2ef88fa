#include "filesel/selector.h"

#include <sys/stat.h>

#include <time.h>

#include <algorithm>
#include <vector>

#include "state/state.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/files.h"
#include "tui/toolkit.h"

namespace filesel {
namespace {

// The popup is at least this wide inside, and leaves this many columns of the
// screen free.
constexpr int minListWidth = 15;
constexpr int screenMargin = 8;

// The popup's right edge lies this many columns left of the screen's.
constexpr int rightMargin = 6;

// Above this many columns each table shows its size, date of last update and records.
constexpr int wideColumns = 100;

constexpr const char* helpText = " Select a file or type a letter to jump to it";

// One listed entry.
struct FileEntry {
  std::string name;  // the name as stored: the bytes that open it
  std::string line;  // its list line as shown: blank, name in the screen's code page, mark
  bool directory;    // a directory (mark "/"), else a file (mark blank)
  std::string facts; // on a wide screen, a file's size, date of last update and records
};

// What the user chose in one listing.
enum class Choice {
  leave,      // Esc: the selector returns the empty text
  file,       // Enter on a file: the selector returns its path
  directory,  // list listDir (changed or not) again
};

// The selector's state for the call that runs.
struct Selector {
  std::string listDir;             // directory listed: absolute, with its trailing "/"
  std::string mask;                // file mask, name and extension ("cu*.DBF")
  std::string maskExt;             // the mask's extension, for the title (".DBF")
  std::vector<FileEntry> entries;  // the listing: directories, then files, all of them
  int listWidth = 0;               // columns inside the popup
  int selectedIndex = 0;           // entry under the bar
  int lastIndex = 0;               // index of the last entry
  std::string barAfterResize;      // the entry the bar was on when the terminal's size changed
};

Selector S;

FileEntry& entry(int i) { return S.entries[static_cast<size_t>(i)]; }

bool isDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The directory that holds `dir` (absolute, with its trailing "/"); "/" for "/".
std::string parentOf(const std::string& dir) { return files::expandPath(dir + "../"); }

// The last part of an absolute directory path with its trailing "/" ("data" for
// "/home/u/data/", "" for "/").
std::string lastPart(const std::string& dir) {
  const std::string trimmed = dir.substr(0, dir.size() - 1);
  return trimmed.substr(trimmed.rfind('/') + 1);
}

// Decides what the expanded path names: an existing directory, a mask (a last
// part with a "." or a wildcard), or else a directory that may not exist.
void takePath(const std::string& path, const std::string& defaultExtension) {
  const files::SplitPath parts = files::splitPath(path);
  const std::string last = parts.name + parts.ext;
  if (isDirectory(path) || last.find_first_of(".*?") == std::string::npos) {
    S.listDir = path.back() == '/' ? path : path + "/";
    S.maskExt = defaultExtension;
    S.mask = "*" + S.maskExt;
    return;
  }
  S.listDir = parts.dir;
  S.maskExt = parts.ext.empty() ? defaultExtension : parts.ext;
  S.mask = (parts.name.empty() ? std::string("*") : parts.name) + S.maskExt;
}

void addEntry(const files::DirEntry& e) {
  const std::string mark = e.directory ? "/" : " ";
  S.entries.push_back(FileEntry{e.name, " " + codepage::nameToScreen(e.name) + mark, e.directory, {}});
}

// n with a comma between each three digits, right-aligned in `width`.
std::string grouped(int64_t n, size_t width) {
  std::string digits = std::to_string(n);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), 1, ',');
  return digits.size() >= width ? digits : std::string(width - digits.size(), ' ') + digits;
}

// "   12,345,678  2024-01-31 17:05     123,456 records": the file's size and time
// of last change as the file system has them, and the record count its header
// gives (its bytes 4 to 7; "?" for a file too short to hold them).
std::string factsOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return "";
  char when[32] = "";
  struct tm t;
  if (::localtime_r(&st.st_mtime, &t)) ::strftime(when, sizeof when, "%Y-%m-%d %H:%M", &t);
  std::string records = "?";
  files::SideFile f;
  unsigned char header[8];
  if (files::openSideFile(f, path) == 0 && files::readSideFile(f, 0, header, sizeof header) == 8)
    records = grouped(static_cast<int64_t>(header[4] | header[5] << 8 | header[6] << 16 | static_cast<uint32_t>(header[7]) << 24), 0);
  files::closeSideFile(f);
  return grouped(static_cast<int64_t>(st.st_size), 15) + "  " + when + "  " +
         std::string(records.size() < 13 ? 13 - records.size() : 0, ' ') + records + " records";
}

// Reads listDir: its directories, then the files that match the mask.
void readListing() {
  S.entries.clear();
  for (const files::DirEntry& e : files::findEntries(S.listDir, "", files::EntryKind::directories)) addEntry(e);
  for (const files::DirEntry& e : files::findEntries(S.listDir, S.mask, files::EntryKind::files)) addEntry(e);
  if (state::screen().screenColumns <= wideColumns) return;
  for (FileEntry& e : S.entries)
    if (!e.directory) e.facts = factsOf(S.listDir + e.name);
}

// Sizes the popup to the longest line, within the screen, and cuts the lines
// that still do not fit: the name's last shown character becomes "~", the mark
// stays.
void fitLines() {
  const int widest = std::max(1, state::screen().screenColumns - screenMargin - 2);
  int need = minListWidth;
  int factsWidth = 0;
  for (const FileEntry& e : S.entries) {
    need = std::max(need, static_cast<int>(e.line.size()));
    factsWidth = std::max(factsWidth, static_cast<int>(e.facts.size()));
  }
  // The facts of a wide screen stand in a column of their own after the names.
  const int names = std::min(need, std::max(minListWidth, widest - factsWidth));
  S.listWidth = std::min(factsWidth > 0 ? names + factsWidth : need, widest);
  const size_t room = static_cast<size_t>(factsWidth > 0 ? names : S.listWidth);
  for (FileEntry& e : S.entries) {
    if (e.line.size() > room && room >= 3) {
      const char mark = e.line.back();
      e.line.resize(room - 2);
      e.line += '~';
      e.line += mark;
    }
    if (factsWidth > 0) {
      e.line.resize(room, ' ');
      e.line += e.facts;
      if (e.line.size() > static_cast<size_t>(S.listWidth)) e.line.resize(static_cast<size_t>(S.listWidth));
    }
  }
}

// Writes entry i's line on the cursor's row, the rest of the row blank, in attr;
// the cursor goes to column 1 of that row.
void drawEntry(int i, uint8_t attr) {
  const int row = console::whereY();
  std::string text = entry(i).line;
  text.resize(static_cast<size_t>(S.listWidth), ' ');
  tui::writeCharRepeated(1, row, S.listWidth, ' ', attr);  // a name may take fewer cells than bytes
  tui::writeDataAt(1, row, text, attr);
  console::gotoXY(1, row);
}

// Opens the popup and writes the listing into it, the window scrolling as the
// list grows; the end-of-list line follows. The cursor is left on the last
// entry's row.
void drawListing() {
  const state::ColourScheme& colours = state::colours();
  const int right = state::screen().screenColumns - rightMargin;
  const int left = std::max(1, right - S.listWidth - 1);
  const std::string title =
      codepage::nameToScreen(lastPart(S.listDir)) + "/*" + codepage::nameToScreen(S.maskExt);
  tui::openPopup(left, 2, right, tui::listRows() + 3, title, colours.dialogAttr,
                 colours.dialogAttr);
  console::setTextAttr(colours.dialogAttr);
  console::clearWindow();
  tui::setCursorVisible(false);
  if (S.entries.empty()) {
    tui::writeTextAt(1, 1, "==NO FILES !==", colours.dialogAttr);
    return;
  }
  for (const FileEntry& e : S.entries) {
    tui::writeDataAt(1, console::whereY(), e.line, colours.dialogAttr);
    console::newLine();
  }
  const int endRow = console::whereY();
  tui::writeTextAt(1, endRow, " ______", colours.dialogAttr);
  console::gotoXY(1, endRow - 1);
  S.lastIndex = static_cast<int>(S.entries.size()) - 1;
  S.selectedIndex = S.lastIndex;
}

// One step of the bar, scrolling the list when the bar stands on its top or
// bottom row.
void stepUp() {
  if (S.selectedIndex == 0) return;
  if (console::whereY() == 1) tui::scrollListDown(entry(S.selectedIndex - 1).line);
  console::gotoXY(1, console::whereY() - 1);
  --S.selectedIndex;
}

void stepDown() {
  if (S.selectedIndex == S.lastIndex) return;
  if (console::whereY() >= tui::listRows()) tui::scrollListUp(entry(S.selectedIndex + 1).line);
  console::gotoXY(1, console::whereY() + 1);
  ++S.selectedIndex;
}

// The bar moves for a named key.
void moveBar(int key) {
  const int page = tui::listRows() - 1;
  switch (key) {
    case console::keyUp:
      stepUp();
      break;
    case console::keyDown:
    case console::keyAltD:
      stepDown();
      break;
    case console::keyPgUp:
      for (int i = 0; i < page; ++i) stepUp();
      break;
    case console::keyPgDn:
      for (int i = 0; i < page; ++i) stepDown();
      break;
    case console::keyHome:
      while (S.selectedIndex > 0) stepUp();
      break;
    case console::keyEnd:
      while (S.selectedIndex < S.lastIndex) stepDown();
      break;
    default:
      break;
  }
}

// a-z as A-Z, every other byte as it is (the fold the sorting of names uses).
unsigned char foldCase(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

// The bar moves to the next entry after the selected one whose shown name starts
// with `key` (case-blind), wrapping round; it stays when there is none.
void jumpTo(int key) {
  const unsigned char wanted = foldCase(static_cast<unsigned char>(key));
  const int count = S.lastIndex + 1;
  for (int k = 1; k < count; ++k) {
    const int i = (S.selectedIndex + k) % count;
    const std::string& line = entry(i).line;
    if (line.size() < 2 || foldCase(static_cast<unsigned char>(line[1])) != wanted) continue;
    while (S.selectedIndex < i) stepDown();
    while (S.selectedIndex > i) stepUp();
    return;
  }
}

// Moves the bar from the last entry up to the file whose path is `path`, if the
// listing holds it.
void barOnEntry(const std::string& path) {
  for (int i = 0; i <= S.lastIndex && !S.entries.empty(); ++i) {
    if (entry(i).directory || S.listDir + entry(i).name != path) continue;
    while (S.selectedIndex > i) stepUp();
    return;
  }
}

// The selection loop on a listing with entries. Enter on a directory sets
// listDir to it.
Choice selectEntry() {
  const state::ColourScheme& colours = state::colours();
  for (;;) {
    drawEntry(S.selectedIndex, colours.normalAttr);
    int key = console::readKey();
    if (key == console::keyClick) {
      // A click on an entry chooses it, as Enter on it does.
      const int row = tui::clickedWindowRow();
      const int i = S.selectedIndex + row - console::whereY();
      if (row == 0 || i < 0 || i > S.lastIndex) continue;
      drawEntry(S.selectedIndex, colours.dialogAttr);
      while (S.selectedIndex < i) stepDown();
      while (S.selectedIndex > i) stepUp();
      key = console::keyEnter;
    }
    if (key == console::keyWheelUp || key == console::keyWheelDown) {
      drawEntry(S.selectedIndex, colours.dialogAttr);
      for (int k = 0; k < 3; ++k) key == console::keyWheelUp ? stepUp() : stepDown();
      continue;
    }
    if (key == console::keyResize) {
      // Listed again on the new screen, the bar on the same entry.
      S.barAfterResize = S.listDir + entry(S.selectedIndex).name;
      return Choice::directory;
    }
    if (console::isNamedKey(key)) {
      if (key == console::keyF1) {
        tui::messageBox(helpText, "Help");
        if (console::screenColumns() != state::screen().screenColumns || console::screenRows() != state::screen().screenRows) {
          S.barAfterResize = S.listDir + entry(S.selectedIndex).name;  // resized meanwhile
          return Choice::directory;
        }
        continue;
      }
      drawEntry(S.selectedIndex, colours.dialogAttr);
      moveBar(key);
    } else if (key == console::keyEnter) {
      if (!entry(S.selectedIndex).directory) return Choice::file;
      S.listDir = files::expandPath(S.listDir + entry(S.selectedIndex).name + "/");
      return Choice::directory;
    } else if (key == console::keyEsc) {
      return Choice::leave;
    } else if (key >= 33 && key <= 255) {
      drawEntry(S.selectedIndex, colours.dialogAttr);
      jumpTo(key);
    }
  }
}

// The empty listing waits for one key: Esc leaves, a printable character goes to
// the nearest existing directory above, any other key lists the same place again.
Choice waitOnEmptyListing() {
  const int key = console::readKey();
  if (console::isNamedKey(key)) return Choice::directory;
  if (key == console::keyEsc) return Choice::leave;
  if (key >= 33 && key <= 255) {
    do {
      S.listDir = parentOf(S.listDir);
    } while (S.listDir != "/" && !isDirectory(S.listDir));
  }
  return Choice::directory;
}

}  // namespace

std::string selectFile(const std::string& path, const std::string& defaultExtension,
                       const std::string& current) {
  tui::setListRows(state::screen().screenRows - 4);
  const std::string full = files::expandPath(path);
  if (tui::fileExists(full)) return full;

  S = Selector{};
  takePath(full, defaultExtension);
  for (bool first = true;; first = false) {
    if (console::screenColumns() != state::screen().screenColumns || console::screenRows() != state::screen().screenRows) {
      state::screen() = state::ScreenSize{console::screenColumns(), console::screenRows()};
      tui::setListRows(state::screen().screenRows - 4);
      console::setWindow(1, 1, state::screen().screenColumns, state::screen().screenRows);
      console::setTextAttr(state::colours().normalAttr);
      console::clearWindow();
    }
    readListing();
    fitLines();
    drawListing();
    if (first) barOnEntry(current);
    if (!S.barAfterResize.empty()) barOnEntry(S.barAfterResize);
    S.barAfterResize.clear();
    const Choice choice = S.entries.empty() ? waitOnEmptyListing() : selectEntry();
    tui::closePopup();
    if (choice == Choice::directory) continue;
    tui::setCursorVisible(true);
    if (choice == Choice::leave) return std::string();
    return S.listDir + entry(S.selectedIndex).name;
  }
}

}  // namespace filesel
