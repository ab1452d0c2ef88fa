// The tables a batch mode works on, from its FILE arguments.
#pragma once

#include <string>
#include <vector>

namespace tablelist {

// The tables named by `args`, in the order given: a directory gives its
// regular files named *.dbf (in any case; not its memo or index files), sorted
// by name; an argument with "*" or "?" in its last part is a mask over the
// files of its directory; any other argument is taken as it is (whether it
// opens is found out when it is read). With `recursive`, directories and masks
// go on into the subdirectories (not hidden ones), each after the files of the
// directory above it. A directory or a mask that names nothing gives nothing.
std::vector<std::string> expand(const std::vector<std::string>& args, bool recursive);

}  // namespace tablelist
