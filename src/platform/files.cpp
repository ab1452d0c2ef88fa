/*
 * Opens, reads, maps and searches files for the rest of the program, and sees that failed writes
 * to standard output are noticed. Header streams, tables and side files are opened through
 * openRegular. Opening, reading or closing a header stream or table ends the program through
 * fatalError on failure, whereas side files, name tests and readTableAt hand the failure back. A
 * mapped table starts from an open TableFile: openMappedTable takes its own descriptor, then
 * mapTableBytes moves a single window along the file as requests need it. The global F ties the
 * two fatal paths together, fatalError for ordinary code and mappedReadFault for the signal
 * handler.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/console.h"

namespace files {
namespace {

// Large mapped windows start and end on multiples of this many file bytes (a
// huge page).
constexpr int64_t mapGrain = int64_t{2} << 20;

// How fatal errors end the program.
struct Fatal {
  // When this is 0, fatalError exits with the error code and mappedReadFault with EIO.
  int status = 0;  // exit status for every fatal error, 0: the error code itself
  // Tables may be mapped by several threads at once (the jobs of a batch run):
  std::mutex reportLock;                    // held while mappedReport is written
  char mappedReport[1024] = {};             // the read error of the table mapped last, ready to write
  std::atomic<int> mappedWindows{0};        // windows mapped now, of any table (read by the signal handler)
  // Set by exchange and not cleared again: whoever finds it already true waits in pause() until
  // the first reporter ends the process.
  std::atomic<bool> reporting{false};       // a fatal error is being reported: no thread writes a second
};

Fatal F;
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads mappedWindows");

// Where standard output goes, for its error messages (one per process).
std::string outputName = "standard output";

// Opens a path for reading without blocking and makes sure it is a regular file.
// Returns the descriptor, or -1 with errno set.
int openRegular(const std::string& path) {
  // O_NONBLOCK matters because opening a FIFO for reading would otherwise wait for a writer,
  // before fstat could turn it away. O_NOCTTY keeps a terminal device from becoming the
  // controlling terminal.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    // close may change errno, so the fstat error is kept across it for the caller.
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    // Set after the close, so that the caller sees this reason: EISDIR for a directory, ENODEV for
    // a device, FIFO or socket.
    errno = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
    return -1;
  }
  // Reads of a regular file never block; clear the flag all the same.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// read() that retries after a signal and reads until count or the end of the file.
ssize_t readFully(int fd, unsigned char* dest, size_t count, int64_t offset) {
  // A result below count means the file ended there. An error gives -1 even when some bytes have
  // already been read into dest.
  size_t done = 0;
  while (done < count) {
    // pread takes its own offset and leaves the descriptor's file position alone, so threads
    // sharing the descriptor don't disturb one another.
    const ssize_t n = ::pread(fd, dest + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// The caller's descriptor becomes -1 before close is tried, so a second call does nothing and
// cannot close a number that has since been given to another file. EINTR is not treated as a
// failure.
void closeOrDie(int& fd, const std::string& path) {
  const int f = fd;
  fd = -1;
  if (f >= 0 && ::close(f) != 0 && errno != EINTR) fatalError(path, errno);
}

bool hidden(const char* name) { return name[0] == '.'; }

// Names equal but for case, such as "Data" and "DATA", are ordered by their bytes, so the sorted
// order does not depend on the order the directory returned them.
bool caseBlindLess(const DirEntry& a, const DirEntry& b) {
  const int c = ::strcasecmp(a.name.c_str(), b.name.c_str());
  return c != 0 ? c < 0 : a.name < b.name;
}

}  // namespace

// Does not return. The terminal is given back before the message is printed, so that the text
// lands on the normal screen. _Exit runs no destructors or exit handlers, which could otherwise
// interfere with threads still running. With F.status 0, ENOENT (2) exits with 2, and a code
// outside 1..255 exits with 1, since an exit status holds only eight bits.
void fatalError(const std::string& path, int err) {
  // Threads that fail at once (the export's, say) say it once: the others wait
  // for the first one's exit.
  if (F.reporting.exchange(true))
    for (;;) ::pause();
  console::stop();
  std::fprintf(stderr, "virelo: %s: %s (error %d)\n", messageText(path).c_str(), std::strerror(err), err);
  std::fflush(stderr);
  if (F.status != 0) std::_Exit(F.status);
  std::_Exit(err > 0 && err < 256 ? err : 1);
}

void setFatalStatus(int status) { F.status = status; }

bool stdoutIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

namespace {

// The bytes of the UTF-8 character at text[i] that is no control character
// (U+0080 ... U+009F are C1 controls), or 0 when none starts there.
size_t printableUtf8(std::string_view text, size_t i) {
  const unsigned char b = static_cast<unsigned char>(text[i]);
  const size_t length = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  if (length == 0 || i + length > text.size()) return 0;
  // The shift leaves just the payload bits of the first byte: 0x1F for two bytes, 0x0F for three,
  // 0x07 for four. For C3 A9, C3 gives 3, and 3 << 6 | 0x29 gives U+00E9.
  uint32_t cp = b & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    const unsigned char c = static_cast<unsigned char>(text[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (c & 0x3F);
  }
  // The smallest code point each length may carry, indexed by length. It turns away overlong
  // forms: E0 80 80 decodes to 0, below 0x800, and yields 0. The last test drops the C1 controls,
  // so C2 9B (U+009B, which terminals can take as the start of a control sequence) is not
  // printable.
  const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp <= 0x9F) return 0;
  return length;
}

}  // namespace

std::string messageText(std::string_view outside) {
  // Escaping is done only for a terminal, where control bytes in a file name would act on the
  // screen. A pipe or log file gets the bytes unchanged.
  if (::isatty(STDERR_FILENO) != 1) return std::string(outside);
  std::string out;
  for (size_t i = 0; i < outside.size();) {
    const unsigned char b = static_cast<unsigned char>(outside[i]);
    if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    // A byte that starts no printable character is written as four characters, such as \x1b for
    // Esc, and the scan moves on by that one byte, so a valid character right after it is still
    // recognised.
    const size_t length = b >= 0x80 ? printableUtf8(outside, i) : 0;
    if (length > 0) {
      out.append(outside.substr(i, length));
      i += length;
      continue;
    }
    static const char hex[] = "0123456789abcdef";
    out += "\\x";
    out += hex[b >> 4];
    out += hex[b & 15];
    ++i;
  }
  return out;
}

// Returns 0 or the errno value. Buffered output is flushed first, since after dup2 it would end up
// in the new file. An existing file is emptied by the open, even if dup2 then fails.
int sendOutputTo(const std::string& path) {
  std::fflush(stdout);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  const int moved = ::dup2(fd, STDOUT_FILENO);
  const int err = errno;
  ::close(fd);
  if (moved < 0) return err;
  // Changed only once the redirection has succeeded, so outputStatus names the place the output
  // really goes to.
  outputName = path;
  return 0;
}

// Compares device and inode, so two spellings, a symbolic link or a hard link to one file count as
// the same. If either path cannot be examined, the answer is false.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool stderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

bool writeOutput(std::FILE* stream, std::string_view bytes, int& err) {
  // Cleared so that a short write that sets no errno is reported as EIO and not as some older
  // error.
  errno = 0;
  if (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size()) return true;
  err = errno != 0 ? errno : EIO;
  // The reader of the pipe has gone, so the program ends without a message, with status 141 (128 +
  // 13), the one a shell shows for a program killed by SIGPIPE.
  if (err == EPIPE) std::_Exit(128 + SIGPIPE);
  return false;
}

// Call after the last write: buffered bytes may fail only at this flush. An err already noted by
// writeOutput takes precedence over a flush error, and ferror catches earlier failures that nobody
// passed on. Without an error the caller's status comes back unchanged, otherwise 2.
int outputStatus(int status, int err) {
  errno = 0;
  if (std::fflush(stdout) != 0 && err == 0) err = errno != 0 ? errno : EIO;
  if (err == 0 && std::ferror(stdout)) err = EIO;
  if (err == 0) return status;
  if (err == EPIPE) std::_Exit(128 + SIGPIPE);
  std::fprintf(stderr, "virelo: %s: %s (error %d)\n", messageText(outputName).c_str(), std::strerror(err), err);
  return 2;
}

// ---- Header byte stream -----------------------------------------------------

void openByteStream(ByteStream& s, const std::string& path) {
  s.path = path;
  s.pos = s.fill = 0;
  s.atEnd = false;
  s.fd = openRegular(path);
  if (s.fd < 0) fatalError(path, errno);
}

// After the last byte each call returns 26, the end-of-file character of DOS text. A real byte 26
// in the file looks the same, so the returned value alone does not tell the two apart; atEnd does.
unsigned char readByte(ByteStream& s) {
  if (s.pos == s.fill) {
    if (s.atEnd) return 26;
    ssize_t n;
    do {
      n = ::read(s.fd, s.buf, sizeof s.buf);
    } while (n < 0 && errno == EINTR);
    if (n < 0) fatalError(s.path, errno);
    s.pos = 0;
    s.fill = static_cast<size_t>(n);
    // atEnd is kept, so later calls return at once without reading the descriptor again.
    if (n == 0) {
      s.atEnd = true;
      return 26;
    }
  }
  return s.buf[s.pos++];
}

void closeByteStream(ByteStream& s) { closeOrDie(s.fd, s.path); }

FileEnd byteStreamEnd(const ByteStream& s) {
  struct stat st;
  if (::fstat(s.fd, &st) != 0) fatalError(s.path, errno);
  FileEnd end;
  end.size = static_cast<int64_t>(st.st_size);
  unsigned char last;
  if (end.size > 0) {
    // Read by offset, so the stream's own position stays where readByte left it. If the file
    // shrank after fstat, n is 0 and lastByte keeps its initial value.
    const ssize_t n = readFully(s.fd, &last, 1, end.size - 1);
    if (n < 0) fatalError(s.path, errno);
    if (n == 1) end.lastByte = last;
  }
  return end;
}

// ---- Table file -----------------------------------------------------------------

void openTableFile(TableFile& f, const std::string& path) {
  f.path = path;
  f.position = 0;
  f.fd = openRegular(path);
  if (f.fd < 0) fatalError(path, errno);
}

// Only notes the position; no system call is made. An offset past the end is accepted, and the
// next readTableBlock then returns 0 bytes.
void seekTableFile(TableFile& f, int64_t offset) {
  if (offset < 0) fatalError(f.path, EINVAL);
  f.position = offset;
}

size_t readTableBlock(TableFile& f, unsigned char* dest, size_t count) {
  const ssize_t n = readFully(f.fd, dest, count, f.position);
  if (n < 0) fatalError(f.path, errno);
  f.position += n;
  return static_cast<size_t>(n);
}

// Neither uses nor moves f.position, and returns -1 with errno set instead of ending the program,
// so the caller must check the result.
ptrdiff_t readTableAt(const TableFile& f, int64_t offset, unsigned char* dest, size_t count) {
  return readFully(f.fd, dest, count, offset);
}

void closeTableFile(TableFile& f) { closeOrDie(f.fd, f.path); }

// ---- Side files -------------------------------------------------------------------

int openSideFile(SideFile& f, const std::string& path) {
  // Closes whatever f held before, so f.fd must be -1 or an open descriptor on entry. After a
  // failed open it is -1, and the size and read calls then answer -1.
  closeSideFile(f);
  f.path = path;
  f.fd = openRegular(path);
  return f.fd < 0 ? (errno != 0 ? errno : EIO) : 0;
}

int64_t sideFileSize(const SideFile& f) {
  struct stat st;
  if (f.fd < 0 || ::fstat(f.fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

// -1 means not open or a read error, while a negative offset counts as holding no bytes and gives
// 0.
int64_t readSideFile(const SideFile& f, int64_t offset, unsigned char* dest, size_t count) {
  if (f.fd < 0) return -1;
  if (offset < 0) return 0;
  return readFully(f.fd, dest, count, offset);
}

void closeSideFile(SideFile& f) {
  if (f.fd >= 0) ::close(f.fd);
  f.fd = -1;
}

// An exact match wins at once. Otherwise the smallest match in byte order is taken, so with
// "Notes.txt" and "NOTES.txt" present, "notes.txt" finds "NOTES.txt" whatever order the directory
// lists them in. Empty when nothing matches or the directory cannot be opened.
std::string findNameCaseBlind(const std::string& dir, const std::string& name) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return std::string();
  std::string found;
  while (const dirent* e = ::readdir(d)) {
    if (::strcasecmp(e->d_name, name.c_str()) != 0) continue;
    if (name == e->d_name) {
      found = name;
      break;
    }
    if (found.empty() || found > e->d_name) found = e->d_name;
  }
  ::closedir(d);
  return found;
}

// ---- Open test ------------------------------------------------------------------

bool canOpenForReading(const std::string& name) {
  if (name.empty()) return false;
  const int fd = openRegular(name);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

int openError(const std::string& name) {
  if (name.empty()) return ENOENT;
  const int fd = openRegular(name);
  if (fd < 0) return errno != 0 ? errno : EIO;
  ::close(fd);
  return 0;
}

bool isDirectory(const std::string& name) {
  struct stat st;
  return !name.empty() && ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---- Directory search -----------------------------------------------------------

std::vector<DirEntry> findEntries(const std::string& dir, const std::string& mask,
                                  EntryKind kind) {
  std::vector<DirEntry> out;
  std::string base = dir.empty() ? std::string("./") : dir;
  if (base.back() != '/') base += '/';
  DIR* d = ::opendir(base.c_str());
  if (!d) return out;
  // Entries are examined relative to the open directory, so no full path has to be built for each.
  const int dfd = ::dirfd(d);
  while (const dirent* e = ::readdir(d)) {
    const char* name = e->d_name;
    const bool dotEntry = std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
    // Names starting with a dot are left out, except "." and ".." when directories are wanted. The
    // mask applies to files only.
    if (hidden(name) && !(dotEntry && kind == EntryKind::directories)) continue;
    struct stat st;
    if (::fstatat(dfd, name, &st, 0) != 0) continue;  // follows symbolic links
    if (kind == EntryKind::directories) {
      if (S_ISDIR(st.st_mode)) out.push_back(DirEntry{name, true});
      continue;
    }
    if (!S_ISREG(st.st_mode)) continue;
    if (::fnmatch(mask.c_str(), name, FNM_CASEFOLD) != 0) continue;
    // Trying to open the file asks the system itself about read permission, which the mode bits
    // alone would not settle.
    const int fd = ::openat(dfd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) continue;  // unreadable files are not listed
    ::close(fd);
    out.push_back(DirEntry{name, false});
  }
  ::closedir(d);
  // "." and ".." first, then the rest by name.
  auto rank = [](const DirEntry& e) { return e.name == "." ? 0 : e.name == ".." ? 1 : 2; };
  std::sort(out.begin(), out.end(), [&](const DirEntry& a, const DirEntry& b) {
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    return caseBlindLess(a, b);
  });
  return out;
}

// ---- Paths ----------------------------------------------------------------------

std::string expandPath(const std::string& path) {
  std::string full;
  if (path.empty() || path[0] != '/') {
    char* cwd = ::getcwd(nullptr, 0);
    full = cwd ? cwd : "/";
    std::free(cwd);
    full += '/';
  }
  full += path;

  std::vector<std::string> parts;
  bool dirLike = full.back() == '/';
  size_t i = 0;
  while (i < full.size()) {
    size_t j = full.find('/', i);
    if (j == std::string::npos) j = full.size();
    const std::string part = full.substr(i, j - i);
    const bool last = j >= full.size();
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      if (last) dirLike = true;
    } else if (part == ".") {
      if (last) dirLike = true;
    } else if (!part.empty()) {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out = "/";
  for (size_t k = 0; k < parts.size(); ++k) {
    out += parts[k];
    if (k + 1 < parts.size()) out += '/';
  }
  // The root already ends in a slash and must not get a second one.
  if (dirLike && out.back() != '/') out += '/';
  return out;
}

// dir keeps its slash and ext its dot, so dir + name + ext gives the path again: "/a/b.tar.gz"
// splits into "/a/", "b.tar" and ".gz". Only dots after the last slash count, and ".profile" has
// an empty name and ".profile" as its extension.
SplitPath splitPath(const std::string& path) {
  SplitPath s;
  const size_t slash = path.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  s.dir = path.substr(0, nameStart);
  const std::string last = path.substr(nameStart);
  const size_t dot = last.rfind('.');
  if (dot == std::string::npos) {
    s.name = last;
  } else {
    s.name = last.substr(0, dot);
    s.ext = last.substr(dot);
  }
  return s;
}

// ---- Memory ---------------------------------------------------------------------

unsigned char* allocateBlock(size_t size) {
  // malloc(0) may return null, which would look like a lack of memory, so at least one byte is
  // requested.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) fatalError("memory", ENOMEM);
  return static_cast<unsigned char*>(p);
}

void releaseBlock(unsigned char* block) { std::free(block); }


// ---- Mapped windows of a table ----------------------------------------------------

namespace {

// The count drops only after the unmapping, so it is never 0 while this window can still be read.
// Pointers handed out by mapTableBytes are dead from here on.
void unmapWindow(MappedTable& m) {
  if (m.base != nullptr) {
    ::munmap(m.base, m.mapLength);
    F.mappedWindows.fetch_sub(1);
  }
  m.base = nullptr;
  m.mapLength = 0;
  m.bytes = nullptr;
  m.length = 0;
}

}  // namespace

bool openMappedTable(MappedTable& m, const TableFile& table) {
  closeMappedTable(m);
  // A second descriptor of the same open file: the mapping reads the very file
  // the viewer opened, even if a new one has been put in its place since.
  m.fd = table.fd < 0 ? -1 : ::fcntl(table.fd, F_DUPFD_CLOEXEC, 0);
  if (m.fd < 0) return false;
  const std::string& path = table.path;
  m.path = path;
  // The message is built now because a signal handler must not allocate memory or call strerror;
  // mappedReadFault only has to write it out.
  const std::string report =
      "virelo: " + messageText(path) + ": " + std::strerror(EIO) + " (error " + std::to_string(EIO) + ")\n";
  const std::lock_guard<std::mutex> hold(F.reportLock);
  const size_t n = std::min(report.size(), sizeof F.mappedReport - 1);
  std::memcpy(F.mappedReport, report.data(), n);
  F.mappedReport[n] = '\0';
  return true;
}

bool mapTableWindow(MappedTable& m, int64_t offset, size_t length) {
  unmapWindow(m);
  m.start = offset;
  struct stat st;
  if (::fstat(m.fd, &st) != 0) fatalError(m.path, errno);
  // Nothing to map is a success, not a failure: bytes stays null and length 0. The size is asked
  // anew for each window, since mmap would accept a range past the end of the file, but reading
  // there raises SIGBUS.
  if (offset >= st.st_size || length == 0) return true;
  const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(length), st.st_size - offset));
  const int64_t page = ::sysconf(_SC_PAGESIZE);
  // mmap takes only offsets that are multiples of the page size. With 4096-byte pages, offset
  // 10000 and length 100, the mapping starts at 8192 and is 1908 bytes long, and m.bytes points
  // 1808 bytes into it.
  const int64_t aligned = offset / page * page;
  const size_t mapLength = want + static_cast<size_t>(offset - aligned);
  void* p = ::mmap(nullptr, mapLength, PROT_READ, MAP_SHARED, m.fd, static_cast<off_t>(aligned));
  if (p == MAP_FAILED) return false;
  ::madvise(p, mapLength, MADV_SEQUENTIAL);
  m.base = p;
  m.mapLength = mapLength;
  m.bytes = static_cast<const unsigned char*>(p) + (offset - aligned);
  m.length = want;
  F.mappedWindows.fetch_add(1);
  return true;
}

// The returned pointer holds only until the next call that moves the window. mapped false means
// that mmap failed; mapped true with fill below count means that the file ends inside the request.
MappedBytes mapTableBytes(MappedTable& m, int64_t offset, size_t count, size_t windowBytes) {
  const int64_t end = offset + static_cast<int64_t>(count);
  const bool inside = m.bytes != nullptr && offset >= m.start && end <= m.start + static_cast<int64_t>(m.length);
  if (!inside) {
    const int64_t grain = windowBytes >= static_cast<size_t>(mapGrain) ? mapGrain : 1;
    // The start is rounded down and the end up to the grain. For a 4 MiB window and a request at 3
    // MiB, the range is 2 MiB to 8 MiB. Windows smaller than the grain begin exactly at the
    // offset.
    const int64_t from = offset / grain * grain;
    const int64_t to = (offset + static_cast<int64_t>(std::max(windowBytes, count)) + grain - 1) / grain * grain;
    if (!mapTableWindow(m, from, static_cast<size_t>(to - from))) return MappedBytes{};
  }
  // Bytes from the offset to the window's end. It is negative when the offset lies beyond the
  // file's end, so it is tested before the conversion to size_t.
  const int64_t held = m.start + static_cast<int64_t>(m.length) - offset;
  MappedBytes b;
  b.mapped = true;
  b.fill = held <= 0 ? 0 : std::min(count, static_cast<size_t>(held));
  b.bytes = b.fill > 0 ? m.bytes + (offset - m.start) : nullptr;
  return b;
}

void closeMappedTable(MappedTable& m) {
  unmapWindow(m);
  if (m.fd >= 0) ::close(m.fd);
  m.fd = -1;
}

// Runs inside a signal handler, so it keeps to calls allowed there, such as write and _exit. It
// returns only when no window is mapped, as the fault cannot then come from a table; otherwise it
// ends the process.
void mappedReadFault() {
  if (F.mappedWindows == 0) return;
  if (F.reporting.exchange(true))
    for (;;) ::pause();
  const char* text = F.mappedReport;
  size_t left = std::strlen(F.mappedReport);
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, text, left);
    if (n <= 0) break;
    text += n;
    left -= static_cast<size_t>(n);
  }
  ::_exit(F.status != 0 ? F.status : EIO);
}

}  // namespace files
