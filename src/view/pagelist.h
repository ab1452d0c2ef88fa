// The code page list of F6: every code page the viewer shows text in, the one
// in force marked, to switch the table's code page while it is viewed.
#pragma once

#include <string>

namespace view {

// Opens the list over the view with the bar on `current` (marked "*"). Up, Down,
// PgUp, PgDn, Home and End move the bar; Enter returns the page under it, Esc
// returns "" (the page stays). Other keys do nothing. The popup is closed on
// return, the cells under it restored.
std::string choosePageFromList(const std::string& current);

}  // namespace view
