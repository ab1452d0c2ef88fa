// The batch modes: work on a table without taking the terminal, writing to
// standard output. Any error is one line on stderr and status 2.
#pragma once

#include <string>

namespace batch {

// Writes the structure lines of the table at `path` (the Help screen's lines) to
// standard output and returns the exit status (0). When standard output is a
// terminal the bytes are written as UTF-8 glyphs of the screen's code page;
// otherwise as stored.
int printStructure(const std::string& path);

}  // namespace batch
