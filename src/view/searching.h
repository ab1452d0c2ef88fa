// The viewer's searches: the search texts, case mode and range the viewer keeps
// (view::searchSettings()) run as a query of the search engine, and the outcome put
// into the view (view::viewState()): the record found, the marks of the hit, the
// key typed while it ran.
#pragma once

#include "search/driver.h"
#include "table/table.h"
#include "view/viewstate.h"

namespace view {

// Runs the search of the search settings over `tb` through the view's order
// (search::findInOrder, new or continued from the current row) and puts its
// outcome into the view: currentRecord (the row), hit1Offset and hit2Offset as the search left them; foundFlag
// true after a hit, false with pattern1 cleared (text 1 stays) when nothing more
// was found; lastKey the last key typed while it ran, 0 when Esc stopped it.
// Returns true when a key was typed while it ran (Esc included).
// REQUIRES: as search::find.
bool runSearch(table::Table& tb, bool continueSearch, const search::BlockReading& reading = {});

}  // namespace view
