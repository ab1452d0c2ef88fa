// The Help screen (the open table's structure) and the Info screen (the usage
// summary), both popups that wait for one key and leave it in lastKey.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "table/table.h"
#include "view/viewstate.h"

namespace view {

// The structure lines of table `tb` (its header read), as the Help screen shows them:
// the first line (with `pathText` as the path), when the header's record count
// and the whole records the file holds differ the line " Header says N records;
// the file holds K" (with " (K-N left out)" when K is the larger), when the
// table holds more records than table::maxRecordNumber the line " Only the
// first 2147483647 records are shown (L left out)", the code page line, the two heading lines, one line per field, an empty line and the total
// line. Bytes are in the
// screen's code page except `pathText`, which is used as given.
std::vector<std::string> structureLines(const table::Table& tb, std::string_view pathText);

// structureLines with the field names measured in `page` (the table's), not
// the active one: safe on any thread, for any number of tables at once.
std::vector<std::string> structureLines(const table::Table& tb, std::string_view pathText,
                                        const codepage::CodePage& page);

// Shows the Help screen for table `tb` and waits for a key, left in
// view::viewState().lastKey (a character or a named key). When the lines do not
// fit, Up, Down, PgUp, PgDn, Home and End scroll them and any other key closes.
void showHelpScreen(const table::Table& tb);

// Shows the Info screen and waits for a key, left in view::viewState().lastKey. On a
// screen too low for its lines they scroll as the Help screen's do.
void showInfoScreen();

// Scrolls a window of lines by `key`: Up, Down, PgUp, PgDn (by `page` lines),
// Home and End move `top` within 0..maxTop. Returns false, top unchanged, for
// any other key.
bool scrollLines(int key, size_t& top, size_t maxTop, size_t page);

// The Info screen's 21 lines.
const std::vector<std::string>& infoLines();

}  // namespace view
