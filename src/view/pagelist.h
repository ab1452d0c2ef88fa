// The code page list of F6: every code page the viewer shows text in, the one
// in force marked, to switch the table's code page while it is viewed.
#pragma once

#include <string>
#include <string_view>

namespace view {

// What a page of codepage::pageNames() is, in words: "Central European
// (Windows)" for 1250, "Cyrillic (DOS)" for 866; "" for a name not listed.
std::string_view pageWord(std::string_view name);

// Opens the list over the view with the bar on `current` (marked "*"), each page
// by its name and its word. Up, Down, PgUp, PgDn, Home and End move the bar;
// typed digits and letters jump to the next page whose name or word starts with
// what was typed so far (case-blind); Enter returns the page under it, Esc
// returns "" (the page stays). Other keys do nothing. The popup is closed on
// return, the cells under it restored.
std::string choosePageFromList(const std::string& current);

}  // namespace view
