// The viewer's searches: the search texts, case mode and range the viewer keeps
// (view::searchSettings()) run as a query of the search engine, and the outcome put
// into the view (view::viewState()): the record found, the marks of the hit, the
// key typed while it ran.
#pragma once

#include <functional>
#include <string>

#include "search/driver.h"
#include "table/table.h"
#include "view/viewstate.h"

namespace view {

// Runs the search of the search settings over `tb` through the view's order
// (search::findInOrder, new or continued from the current row) and puts its
// outcome into the view: currentRecord (the row), hit1Offset and hit2Offset as the search left them, memo1
// and memo2 where a hit's texts lie in memos (none after no hit); foundFlag
// true after a hit, false with pattern1 cleared (text 1 stays) when nothing more
// was found; lastKey the last key typed while it ran, 0 when Esc stopped it.
// Returns true when a key was typed while it ran (Esc included).
// With the settings' regex the texts are regular expressions, compiled first
// (compileSearchRegex); one that does not compile finds nothing.
// REQUIRES: as search::find.
// `progress`, when set, is called as the query's progress is (search::Query).
bool runSearch(table::Table& tb, bool continueSearch, const search::BlockReading& reading = {},
               const std::function<void(double)>& progress = {});

// With the settings' regex: compiles pattern1 and pattern2 (an empty one to
// null) into regex1 and regex2 for the case mode and code page in force,
// unless they are compiled so already. False, with "regex: " and the library's
// message and place in `error`, when one does not compile. True at once
// without regex.
bool compileSearchRegex(std::string* error);

}  // namespace view
