// The file selector: turns what the user gave as a table name into the path of
// one existing table, or into nothing.
#pragma once

#include <string>

namespace filesel {

// Returns the path of the table to open (absolute, by the name's real bytes), or
// the empty text when the user leaves with Esc.
//
// `path` is a file, a directory, a mask ("data/*.dbf", "data/cu*") or empty (the
// current directory). A path that names a readable file is returned at once,
// expanded, with nothing drawn and the cursor untouched. Otherwise a popup at the
// right of the screen lists the directory's subdirectories (".", ".." and the
// others, marked "/") and then its matching files, each group sorted by name,
// case-blind; the bar starts on the last entry. Up, Down, PgUp, PgDn, Home, End
// and Alt-D move it, a printable character jumps to the next entry starting with
// it, Enter enters a directory or returns a file, F1 shows a help box, Esc
// returns the empty text. `defaultExtension` (".DBF") completes a mask or a
// directory that gives no extension. The cursor is shown again at the end.
// Sets tui::listRows to the screen's rows less 4.
//
// `current` is the table just left (empty at the start): when the first listing
// holds it, the bar starts on it instead of on the last entry.
std::string selectFile(const std::string& path, const std::string& defaultExtension,
                       const std::string& current = std::string());

}  // namespace filesel
