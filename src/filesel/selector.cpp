#include "filesel/selector.h"

#include "platform/files.h"

namespace filesel {
namespace {

// What the selector remembers between calls.
struct Selector {
  bool used = false;  // a table was handed out already
};

Selector S;

}  // namespace

// Until the selection dialog exists: an existing file is returned at once, a
// directory or a mask gives its first matching table; each only on the first
// call, and the empty text afterwards.
std::string selectFile(const std::string& path, const std::string& defaultExtension) {
  if (S.used) return std::string();
  S.used = true;
  std::string full = files::expandPath(path);
  if (files::canOpenForReading(full)) return full;
  files::SplitPath parts = files::splitPath(full);
  std::string mask = parts.name + parts.ext;
  const bool hasWildcard = mask.find_first_of("*?") != std::string::npos;
  if (!hasWildcard && parts.ext.empty()) {  // a directory
    parts.dir = files::expandPath(full + "/");
    mask = "*" + defaultExtension;
  } else if (parts.ext.empty()) {
    mask += defaultExtension;
  }
  const auto entries = files::findEntries(parts.dir, mask, files::EntryKind::files);
  return entries.empty() ? std::string() : parts.dir + entries.front().name;
}

}  // namespace filesel
