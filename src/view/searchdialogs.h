// The two search dialogs: the strings dialog (search texts 1 and 2) and the
// conditions dialog (case mode, record range, print all found). Both are modal:
// each opens its popup, shows the cursor, edits its fields with tui::editLine,
// and hides the cursor and closes the popup before it returns. There is no
// cancel: Enter ends a dialog, Tab, Down and Esc go to the next field, Shift-Tab
// and Up go back. Typed and stored texts are shown as data (no control byte acts).
#pragma once

#include "table/table.h"

namespace view {

// The strings dialog, popup (5, 19)-(60, 22) "Enter search string(s) ?". Text 1
// is typed afresh every time (also on coming back to it); text 2 is offered with
// its value. Each text is stored in its shown form, state::upperText cut to 38
// bytes, and its match form state::foldText of that. Enter in field 1 ends the
// dialog and keeps text 2 as it was. Afterwards a lone text 2 has moved to place
// 1: pattern1 is empty only when pattern2 is empty too.
// REQUIRES: the console and toolkit started; the screen at least 60 x 22.
void enterSearchTexts();

// The conditions dialog, popup (5, 9)-(60, 18) "Search conditions": exact case
// [Y/N], first record, last record, print all found [Y/N], skip deleted [Y/N]
// (deleted records are no hits), regular expression [Y/N] (the texts are
// patterns), in field (a field's name in any case, or "all" or "*": the field
// a hit must lie in), search memo text [Y/N] (the texts are found in the
// records' memo text too). Enter in any field ends the dialog, as does
// any key but Shift-Tab and Up in the last one. A Y/N answer other
// than Y, N, y or n, a record number that is not a decimal integer of 32
// bits (an optional sign, then digits), and a name that is no field's asks the
// same field again; an empty
// answer keeps its value. A record number is clamped as soon as it is entered:
// firstRecord to 1 ... recordCount, lastRecord to firstRecord ... recordCount
// (recordCount as t.recordLimit()). The patterns are not changed, but for a
// change of the regular expression answer, which puts the texts into their
// other form (view::setSearchText1; a pattern that was empty stays so).
// REQUIRES: the console and toolkit started; a table header read with records;
// the screen at least 60 x 18.
void editSearchConditions(const table::Table& t);

}  // namespace view
