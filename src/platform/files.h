// File and device services: the header byte stream, the table file with seeks
// and block reads, the open test, directory search, path expansion and splitting,
// memory blocks and the fatal-error stop.
//
// Tables are only ever opened for reading. Every file is opened close-on-exec and
// without blocking, so a FIFO or a device named as a table never hangs the
// program. Offsets are 64-bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace files {

// Ends the program at once after a failed table operation: gives the terminal
// back, writes "virelo: PATH: <reason> (error N)" on stderr and exits with N
// (1 when err is 0 or does not fit an exit status).
[[noreturn]] void fatalError(const std::string& path, int err);

// From now on every fatal error exits with `status` instead of its error code
// (the batch modes end with 2 on any error, as grep does).
void setFatalStatus(int status);

// True when standard output is a terminal.
bool stdoutIsTerminal();

// Outside text (a path, a name, an argument) as a message on standard error
// shows it: as it is, or, when standard error is a terminal, with every control
// byte, every byte of invalid UTF-8 and every UTF-8 control character written
// as \xNN (ESC as \x1b), so that nothing in it acts on the terminal.
std::string messageText(std::string_view outside);

// ---- Standard output of the batch modes ---------------------------------------
// One rule for every mode's output: a reader that goes away (EPIPE, SIGPIPE
// ignored; at its default the signal itself ends the program) ends the program
// at once, silently, with status 141 (128 + SIGPIPE); any other write error is
// one line on standard error, "virelo: standard output: REASON (error N)", and
// status 2.

// Writes `bytes` to `stream`. True when they were all written; else `err` is
// the reason. EPIPE does not return: the program ends with 141.
bool writeOutput(std::FILE* stream, std::string_view bytes, int& err);

// Sends standard output to the file `path` from now on (created, or emptied when
// it is there; mode 0666 less the umask), so that every mode writes there as it
// writes to standard output; output errors then name the path. Returns 0, or the
// error code when the file does not open (standard output stays as it was).
int sendOutputTo(const std::string& path);

// True when `a` and `b` both exist and are the same file (device and inode).
bool sameFile(const std::string& a, const std::string& b);

// True when standard error is a terminal.
bool stderrIsTerminal();

// The status a batch mode ends with once its output is done: standard output
// flushed, and a write error (the flush's, or `err`, one seen before; 0 for
// none) handled by the rule above; else `status`.
int outputStatus(int status, int err);

// ---- Header byte stream ---------------------------------------------------------

struct ByteStream {
  int fd = -1;            // open descriptor, -1 when closed
  std::string path;       // the path, for the error report
  unsigned char buf[4096];  // bytes read ahead
  size_t pos = 0;         // next byte of buf to hand out
  size_t fill = 0;        // bytes of buf that are valid
  bool atEnd = false;     // the file has no more bytes
};

// Opens `path` for reading (fatal on failure; a path that is no regular file is
// refused with EISDIR for a directory, ENODEV for anything else).
void openByteStream(ByteStream& s, const std::string& path);

// The next byte as stored; 26 at and past the end of the file. Fatal on a read
// error. REQUIRES: s open.
unsigned char readByte(ByteStream& s);

// Closes the stream (fatal on failure). REQUIRES: s open.
void closeByteStream(ByteStream& s);

// The size of the stream's file as it is now, and its last byte (-1 when the
// file is empty). Reads nothing through the stream. Fatal on an error.
// REQUIRES: s open.
struct FileEnd {
  int64_t size = 0;   // bytes in the file
  int lastByte = -1;  // the file's last byte, -1 for an empty file
};
FileEnd byteStreamEnd(const ByteStream& s);

// ---- Table file with block reads ------------------------------------------------

struct TableFile {
  int fd = -1;        // open descriptor, -1 when closed
  std::string path;   // the path, for the error report
  int64_t position = 0;  // where the next read starts
};

// Opens `path` for block reads, read access only (fatal on failure; as for the
// byte stream, only regular files open).
void openTableFile(TableFile& f, const std::string& path);

// The next read starts at byte `offset` of the file (fatal when negative).
void seekTableFile(TableFile& f, int64_t offset);

// Reads up to `count` bytes at the current position into dest and advances the
// position. Returns the number delivered: fewer at the end of the file, 0 past
// it. Fatal on a read error. REQUIRES: f open, dest has room for count bytes.
size_t readTableBlock(TableFile& f, unsigned char* dest, size_t count);

// Reads up to `count` bytes at file offset `offset` into dest, without moving
// the file's position and without the fatal stop, so that any thread may call it
// while others read the same file. Returns the number delivered (fewer at the
// end of the file, 0 past it), or -1 with errno set on a read error.
// REQUIRES: f open, offset >= 0, dest has room for count bytes.
ptrdiff_t readTableAt(const TableFile& f, int64_t offset, unsigned char* dest, size_t count);

// Closes the file (fatal on failure).
void closeTableFile(TableFile& f);

// ---- Side files: read at offsets, never fatal -------------------------------------

// A file read beside a table (its memo file). Unlike the table itself, a failure
// here is no fatal error: the caller shows what it could not read.
struct SideFile {
  int fd = -1;       // open descriptor, -1 when closed
  std::string path;  // the path it was opened by
};

// Opens `path` read-only, close-on-exec, without blocking. Returns 0, or the error
// code when it does not open (EISDIR for a directory, ENODEV for anything that is
// no regular file); nothing stays open then.
int openSideFile(SideFile& f, const std::string& path);

// The file's size as it is now (it may shrink or grow while open); -1 on an error
// or when f is closed.
int64_t sideFileSize(const SideFile& f);

// Reads up to `count` bytes at byte `offset` into dest. Returns the number
// delivered (fewer at the end of the file, 0 at or past it, 0 for a negative
// offset), or -1 on a read error or when f is closed.
// REQUIRES: dest has room for count bytes.
int64_t readSideFile(const SideFile& f, int64_t offset, unsigned char* dest, size_t count);

// Closes the file. Safe when it is closed.
void closeSideFile(SideFile& f);

// The name of the entry of directory `dir` (a path with its trailing "/", or
// empty for the current directory) that equals `name` with letters compared
// case-blind (ASCII), whatever kind of entry it is; the exact name wins over
// others, then the first by byte order. Empty when there is none or the directory
// cannot be read.
std::string findNameCaseBlind(const std::string& dir, const std::string& name);

// ---- Open test -----------------------------------------------------------------

// True when `name` is a regular file (also through a symbolic link) that opens for
// reading. Never blocks, never reports an error, leaves nothing open. A directory,
// a FIFO, a device, a mask or an empty name is false.
bool canOpenForReading(const std::string& name);

// Why `name` does not open as a table would: 0 when it is a regular file that
// opens for reading, else the error code (EISDIR for a directory, ENODEV for
// anything else that is no regular file). Never blocks, leaves nothing open.
int openError(const std::string& name);

// True when `name` is a directory (also through a symbolic link).
bool isDirectory(const std::string& name);

// ---- Directory search -----------------------------------------------------------

enum class EntryKind { directories, files };

struct DirEntry {
  std::string name;  // the name as stored (bytes in the locale's encoding)
  bool directory;    // true for a directory
};

// Lists `dir` (a directory path, with or without its trailing "/").
// directories: every directory, "." and ".." included and first, no other name
//   starting with "."; `mask` is not used.
// files: regular files (also through symbolic links) whose name matches `mask`
//   (* and ?, case-blind), that do not start with "." and that can be opened for
//   reading.
// Sorted by name, case-blind. An unreadable or missing directory lists nothing.
std::vector<DirEntry> findEntries(const std::string& dir, const std::string& mask,
                                  EntryKind kind);

// ---- Paths ---------------------------------------------------------------------

// An absolute path with "." and ".." resolved and repeated "/" folded; case is
// kept. The empty text is the current directory with its trailing "/"; a path
// that ends in "/", "/." or "/.." keeps or gets a trailing "/".
std::string expandPath(const std::string& path);

struct SplitPath {
  std::string dir;   // everything up to and including the last "/" (may be empty)
  std::string name;  // the last part up to its last "."
  std::string ext;   // from the last "." of the last part, with the "." (may be empty)
};

// Splits a path into directory, name and extension. Nothing is cut.
SplitPath splitPath(const std::string& path);

// ---- Memory --------------------------------------------------------------------

// A block of `size` bytes (fatal "out of memory" when none can be had).
unsigned char* allocateBlock(size_t size);

// Releases a block from allocateBlock (nullptr is fine).
void releaseBlock(unsigned char* block);


// ---- Mapped windows of a table ---------------------------------------------------

// A table file mapped a window at a time, read-only, so that the search reads its
// blocks in place instead of copying them. Only one window is mapped at a time,
// so the memory the program holds stays small whatever the table's size.
struct MappedTable {
  int fd = -1;                           // own descriptor of the table, -1 when closed
  std::string path;                      // the path, for the error report
  const unsigned char* bytes = nullptr;  // the file's byte `start`; nullptr when nothing is mapped
  int64_t start = 0;                     // file offset of bytes[0]
  size_t length = 0;                     // bytes of the file from `start` in the window
  void* base = nullptr;                  // the mapping itself (page-aligned), nullptr when none
  size_t mapLength = 0;                  // its length in bytes
};

// Prepares mapped reads of the open table file `table` (through a descriptor of
// its own on the same open file). False, with nothing open and nothing reported,
// when that cannot be had (the caller then reads blocks as usual).
bool openMappedTable(MappedTable& m, const TableFile& table);

// Maps the window of `length` bytes from file offset `offset`, cut at the end of
// the file as it is now, in place of the window mapped before. Afterwards bytes
// and length describe it (length 0 at or past the end). False, with nothing
// mapped, when the file cannot be mapped. While a window is mapped, a file that
// shrinks under it (SIGBUS on a read) is the fatal read error of its path,
// "virelo: PATH: Input/output error (error 5)", with the terminal given back
// first and the exit status of fatalError (through the fatal-signal handlers of
// terminal::installSignalHandlers, which must be in place).
// REQUIRES: m open; offset >= 0.
bool mapTableWindow(MappedTable& m, int64_t offset, size_t length);

// Where `count` bytes of the table lie in a window.
struct MappedBytes {
  bool mapped = false;                   // false: the file cannot be mapped, nothing is
  const unsigned char* bytes = nullptr;  // the first of them (nullptr when fill is 0)
  size_t fill = 0;                       // how many of them the file holds (fewer at its end)
};

// The `count` bytes at file offset `offset`, from the window mapped when they
// are all in it, else from a new window (mapTableWindow, with its rule for a
// file that shrinks) of at least `windowBytes` and `count` bytes from there.
// A new window of 2 MiB or more starts and ends on 2 MiB of the file, where the
// file reaches: the kernel then maps the page cache's huge folios whole, with
// one entry each, instead of faulting in their 4 KiB pages (a window off that
// grain maps none of them whole, and a walk over it loses a third of its speed).
// REQUIRES: m open; offset >= 0; count > 0.
MappedBytes mapTableBytes(MappedTable& m, int64_t offset, size_t count, size_t windowBytes);

// Unmaps the window and closes the descriptor. Safe when nothing is open.
void closeMappedTable(MappedTable& m);

// For the fatal-signal handler, async-signal-safe: when a window is mapped,
// writes the read error of its table to stderr and ends the process; otherwise
// returns at once. REQUIRES: the terminal has been given back.
void mappedReadFault();

}  // namespace files
