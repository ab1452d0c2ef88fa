// The file selector: turns what the user gave as a table name into the path of
// one existing table, or into nothing.
#pragma once

#include <string>

namespace filesel {

// Returns the expanded path of the table to open, or the empty text to end.
// `path` is a file, a directory, a mask or empty; `defaultExtension` is the
// extension of the mask when the path gives none (".DBF").
std::string selectFile(const std::string& path, const std::string& defaultExtension);

}  // namespace filesel
