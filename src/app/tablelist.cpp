#include "app/tablelist.h"

#include "platform/files.h"

namespace tablelist {
namespace {

// This module keeps no state.

bool hasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

// Appends the files of `dir` (empty for the current one) that match `mask`,
// then, with `recursive`, those of its subdirectories.
void addMatches(const std::string& dir, const std::string& mask, bool recursive, std::vector<std::string>& out) {
  std::string base = dir;
  if (!base.empty() && base.back() != '/') base += '/';
  for (const files::DirEntry& e : files::findEntries(base, mask, files::EntryKind::files)) out.push_back(base + e.name);
  if (!recursive) return;
  for (const files::DirEntry& e : files::findEntries(base, "", files::EntryKind::directories)) {
    if (e.name == "." || e.name == "..") continue;
    addMatches(base.empty() ? e.name : base + e.name, mask, recursive, out);
  }
}

}  // namespace

std::vector<std::string> expand(const std::vector<std::string>& args, bool recursive) {
  std::vector<std::string> out;
  for (const std::string& arg : args) {
    if (files::isDirectory(arg)) {
      addMatches(arg, "*.dbf", recursive, out);
      continue;
    }
    const files::SplitPath parts = files::splitPath(arg);
    if (hasWildcard(parts.name + parts.ext)) {
      addMatches(parts.dir, parts.name + parts.ext, recursive, out);
      continue;
    }
    out.push_back(arg);
  }
  return out;
}

}  // namespace tablelist
