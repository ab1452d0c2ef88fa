// A table opened for viewing on the headless console, as the file loop opens it.
#pragma once

#include <string>

#include "table/table.h"

namespace testviewer {

// Starts a headless screen of columns x rows with the run's state at its start
// values (colour scheme of mode 3), writes `image` to a temporary file named
// `name` and sets the view up on it: header read, its code page in force, frame
// drawn, table open.
// Returns the table's path.
std::string open(const std::string& image, int columns = 80, int rows = 25,
                 const std::string& name = "view.dbf");

// The same for a table file that is already written.
void openFile(const std::string& path, int columns = 80, int rows = 25);

// Closes the table.
void close();

// The table the viewer has open (one for the test program, reopened by open).
table::Table& table();

}  // namespace testviewer
