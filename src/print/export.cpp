#include "print/export.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/files.h"
#include "platform/pool.h"
#include "platform/progress.h"
#include "print/export_format.h"
#include "print/export_values.h"
#include "table/table.h"
#include "table/memo.h"

namespace exporter {
namespace {

using detail::Lines;

constexpr size_t blockBytes = size_t{256} << 10;  // output goes out in blocks of about this

// One block of records on its way through a worker of a parallel walk. Slots of
// different workers lie side by side: each starts a cache line of its own, so
// that a worker's writes never slow down another's.
struct alignas(64) Slot {
  int64_t turn = 0;     // the block it takes next: slot k takes k, k + slots, k + 2 * slots, ...
  bool ready = false;   // that block's lines are made
  int64_t written = 0;  // records among them
  Lines lines;          // the block's lines
  std::condition_variable changed;  // this slot became ready or free, or the walk stops
};

// A walk over a range of records: where they are, and the workers' slots.
struct Walk {
  files::TableFile file;           // the table (its descriptor shared, each read at its own offset)
  int64_t firstOffset = 0;         // file offset of the range's first record (of record 1 for a list)
  const uint32_t* list = nullptr;  // the records walked, in order, when not a range
  files::MappedTable map;          // the whole file, read-only, for a list's records (else nothing mapped)
  int64_t records = 0;             // records in the range
  size_t length = 0;               // bytes of a record
  int64_t perBlock = 0;            // records read at a time
  int64_t blocks = 0;              // blocks in the range
  bool keepDeleted = false;        // deleted records are written too
  int workers = 0;                 // pool threads asked for (0: the walk runs on the calling thread alone)
  std::vector<Slot> slots;         // slotsPerWorker per worker: block i goes to slot i % slots.size()
  int64_t next = 0;                // the next block a worker (or the calling thread) takes
  std::mutex lock;                 // guards `next`, `stop` and the slots' `turn` and `ready`
  bool stop = false;               // the writing has failed: workers end
};

// The export being made: its header line and the output held until it goes out.
struct Export {
  const table::Table* table = nullptr;  // the table being exported (prepare)
  std::string header;                // the header line, line end included
  Lines lines;                       // the lines made on the calling thread
  Walk walk;                         // the walk over a range under way
  std::FILE* stream = nullptr;       // where output goes; nullptr: it is collected (or goes to `sink`)
  Sink sink;                         // where output goes instead of a stream, when set
  int error = 0;                     // errno of the first failed write
};

}  // namespace

// Everything one export holds: its rules, its columns, its output and walk.
struct detail::JobState {
  Rules R;   // the format rules
  Values V;  // the columns
  Export E;  // the output and the walk
};

namespace {

using detail::JobState;

// Writes `bytes` to the export's stream or sink, keeping a failure's errno.
void emit(Export& E, std::string_view bytes) {
  if (E.sink) {
    if (!E.sink(bytes, E.error) && E.error == 0) E.error = EIO;
  } else {
    files::writeOutput(E.stream, bytes, E.error);
  }
}

// Writes L's output to the stream; false once a write has failed.
bool flushHeld(Lines& L) {
  Export& E = L.job->E;
  if (E.error != 0) return false;
  if (L.used > 0) emit(E, std::string_view(L.out.data(), L.used));
  L.used = 0;
  return E.error == 0;
}

// ---- Walking a range of records --------------------------------------------------------

constexpr size_t walkBlockBytes = size_t{1} << 18;  // bytes of records read at a time

// Copies the `count` records listed from `records` into `to`, one after
// another: from the mapped file where it holds them, else read one by one. A
// record the file does not hold (it shrank) is the fatal read error. Safe on
// any thread.
void readListed(const Walk& w, const uint32_t* records, int64_t count, unsigned char* to) {
  const files::MappedTable& m = w.map;
  const int64_t mapEnd = m.bytes != nullptr ? m.start + static_cast<int64_t>(m.length) : 0;
  for (int64_t k = 0; k < count; ++k, to += w.length) {
    const int64_t at = w.firstOffset + (int64_t{records[k]} - 1) * static_cast<int64_t>(w.length);
    if (at >= m.start && at + static_cast<int64_t>(w.length) <= mapEnd) {
      std::memcpy(to, m.bytes + (at - m.start), w.length);
      continue;
    }
    const ptrdiff_t got = files::readTableAt(w.file, at, to, w.length);
    if (got < 0 || static_cast<size_t>(got) < w.length) files::fatalError(w.file.path, got < 0 ? errno : EIO);
  }
}

// Reads block i of the range (or list) into `input`; returns the records it holds. A
// short read means that the file shrank after its header was read: the fatal
// read error. Safe on any thread.
int64_t readWalkBlock(const Walk& w, int64_t i, std::vector<unsigned char>& input) {
  const int64_t first = i * w.perBlock;
  const int64_t count = std::min(w.perBlock, w.records - first);
  const size_t want = static_cast<size_t>(count) * w.length;
  if (input.size() < want) input.resize(want);
  if (w.list != nullptr) {
    readListed(w, w.list + first, count, input.data());
  } else {
    files::TableFile f = w.file;
    files::seekTableFile(f, w.firstOffset + first * static_cast<int64_t>(w.length));
    if (files::readTableBlock(f, input.data(), want) < want) files::fatalError(f.path, EIO);
  }
  progress::addRecords(count, static_cast<int64_t>(want));
  return count;
}

// Appends the lines of `count` records in `input` to L; returns how many were
// written (deleted ones are left out unless kept).
int64_t formatRecords(Lines& L, const std::vector<unsigned char>& input, int64_t count) {
  const Walk& w = L.job->E.walk;
  int64_t written = 0;
  for (int64_t k = 0; k < count; ++k) {
    const unsigned char* record = input.data() + static_cast<size_t>(k) * w.length;
    if (!w.keepDeleted && table::isDeleted(record[0])) continue;
    detail::appendLine(L, record, w.length);
    ++written;
    if (L.overflowed) break;  // a worker's block of long memos: the writer makes it again
  }
  return written;
}

// Slots in the ring per worker: a worker the scheduler holds up holds up only
// its own block while the others run this far ahead.
constexpr size_t slotsPerWorker = 4;

// The most a worker holds of one block's lines. Memo text makes lines of any
// length: a block whose lines pass this is given back to the writer, which makes
// it again on its own thread and streams it, so the memory held stays bounded.
constexpr size_t heldBound = size_t{4} << 20;

// A worker's job on a pool thread: takes the next block of the range, waits
// until its slot's turn has come (the block a ring earlier has been written),
// reads and formats it there; until no block is left or the walk stops.
void walkWorker(void* context, int) {
  Walk& w = static_cast<JobState*>(context)->E.walk;
  std::vector<unsigned char> input;
  for (;;) {
    int64_t i;
    {
      std::lock_guard<std::mutex> hold(w.lock);
      if (w.stop || w.next >= w.blocks) return;
      i = w.next++;
    }
    Slot& slot = w.slots[static_cast<size_t>(i) % w.slots.size()];
    {
      std::unique_lock<std::mutex> hold(w.lock);
      while (slot.turn != i && !w.stop) slot.changed.wait(hold);
      if (w.stop) return;
    }
    slot.lines.used = 0;
    slot.lines.held = true;
    slot.lines.overflowed = false;
    slot.written = formatRecords(slot.lines, input, readWalkBlock(w, i, input));
    {
      std::lock_guard<std::mutex> hold(w.lock);
      slot.ready = true;
    }
    slot.changed.notify_all();
  }
}

}  // namespace

void detail::flushFullBlock(Lines& L) {
  Export& E = L.job->E;
  if (L.held) {  // a worker's lines wait for their turn, memo text and all, up to a bound
    if (L.used > heldBound) L.overflowed = true;
    return;
  }
  if ((E.stream != nullptr || E.sink) && L.used >= blockBytes && E.error == 0) {
    emit(E, std::string_view(L.out.data(), L.used));
    L.used = 0;
  }
}

Job::Job() : state(std::make_unique<JobState>()) {}

Job::~Job() = default;

namespace {

// Lines made for job J.
void bindLines(JobState& J, Lines& L) {
  L.job = &J;
  L.rules = &J.R;
  L.values = &J.V;
}

}  // namespace

void prepare(Job& job, const table::Table& tb, const Settings& settings, codepage::Page page) {
  JobState& J = *job.state;
  Export& E = J.E;
  E.table = &tb;
  E.stream = nullptr;
  E.sink = nullptr;
  E.lines.used = 0;
  E.error = 0;
  bindLines(J, E.lines);
  detail::setRules(J.R, settings, page != nullptr ? std::move(page) : codepage::activePage());
  detail::prepareColumns(J.V, J.R, tb, settings.withDeleted, E.header);
}

std::string headerLine(const Job& job) { return job.state->E.header; }

std::string recordLine(Job& job, const unsigned char* record, size_t size) {
  Lines& L = job.state->E.lines;
  L.used = 0;
  detail::appendLine(L, record, size);
  std::string line(L.out.data(), L.used);
  L.used = 0;
  return line;
}

void startOutput(Job& job, Sink sink) {
  startOutput(job, static_cast<std::FILE*>(nullptr));
  job.state->E.sink = std::move(sink);
}

void startOutput(Job& job, std::FILE* out) {
  Export& E = job.state->E;
  E.stream = out;
  E.lines.used = 0;
  E.error = 0;
  detail::ensureRoom(E.lines, blockBytes + detail::lineBound(job.state->V));
}

bool writeHeader(Job& job) {
  Export& E = job.state->E;
  if (E.header.empty()) return E.error == 0;
  detail::ensureRoom(E.lines, E.header.size());
  std::memcpy(E.lines.out.data() + E.lines.used, E.header.data(), E.header.size());
  E.lines.used += E.header.size();
  return E.error == 0;
}

bool writeRecord(Job& job, const unsigned char* record, size_t size) {
  Export& E = job.state->E;
  if (E.error != 0) return false;
  detail::appendLine(E.lines, record, size);
  return E.lines.used < blockBytes || flushHeld(E.lines);
}

bool finishOutput(Job& job) {
  Export& E = job.state->E;
  if (!flushHeld(E.lines)) return false;
  if (E.stream != nullptr && (std::fflush(E.stream) != 0 || std::ferror(E.stream))) E.error = errno != 0 ? errno : EIO;
  return E.error == 0;
}

int writeError(const Job& job) { return job.state->E.error; }

int64_t memosUnread(const Job& job) { return detail::memosUnread(job.state->V); }

namespace {

// Writes the records of the walk set up in E.walk (a range, or a list), on
// this thread and up to `workers` threads of `pool`.
bool walkBlocks(JobState& J, pool::Pool* pool, int workers, int64_t& written) {
  Export& E = J.E;
  Walk& w = E.walk;
  w.perBlock = std::max<int64_t>(1, static_cast<int64_t>(walkBlockBytes / w.length));
  w.blocks = (w.records + w.perBlock - 1) / w.perBlock;
  w.stop = false;
  // Ranges of a block or two are walked on this thread. Memo text is read by
  // position through the table's memo file, so workers read memos too.
  w.workers = pool != nullptr && workers > 1 && w.blocks > 2 ? workers : 0;

  if (w.workers == 0) {
    std::vector<unsigned char> input;
    for (int64_t i = 0; i < w.blocks && E.error == 0; ++i) {
      written += formatRecords(E.lines, input, readWalkBlock(w, i, input));
      if (E.lines.used >= blockBytes) flushHeld(E.lines);
    }
    return E.error == 0;
  }

  if (!flushHeld(E.lines)) return false;  // the header goes first
  w.slots = std::vector<Slot>(slotsPerWorker * static_cast<size_t>(w.workers));
  for (size_t k = 0; k < w.slots.size(); ++k) {
    w.slots[k].turn = static_cast<int64_t>(k);
    bindLines(J, w.slots[k].lines);
  }
  w.next = 0;
  pool::Crew crew;
  crew.job = walkWorker;
  crew.context = &J;
  pool::call(*pool, crew, w.workers);
  std::vector<unsigned char> input;  // for the blocks this thread formats itself
  for (int64_t i = 0; i < w.blocks; ++i) {
    Slot& slot = w.slots[static_cast<size_t>(i) % w.slots.size()];
    bool own = false;  // no worker has taken block i: this thread formats it (its turn has come)
    {
      std::unique_lock<std::mutex> hold(w.lock);
      while (!slot.ready && !own) {
        own = w.next == i;
        if (own)
          ++w.next;
        else
          slot.changed.wait(hold);
      }
    }
    if (own || slot.lines.overflowed) {  // made here, in its turn: it may stream
      slot.lines.used = 0;
      slot.lines.held = false;
      slot.lines.overflowed = false;
      slot.written = formatRecords(slot.lines, input, readWalkBlock(w, i, input));
    }
    written += slot.written;
    const bool ok = flushHeld(slot.lines);
    {
      std::lock_guard<std::mutex> hold(w.lock);
      slot.ready = false;
      slot.turn = i + static_cast<int64_t>(w.slots.size());
      w.stop = !ok;
    }
    // Only this slot's waiters can go on, unless the walk stops: then all of them.
    if (ok) {
      slot.changed.notify_all();
    } else {
      for (Slot& s : w.slots) s.changed.notify_all();
      break;
    }
  }
  pool::finish(crew);
  w.slots.clear();
  return E.error == 0;
}

}  // namespace

bool writeRange(Job& job, int32_t first, int32_t last, bool keepDeleted, pool::Pool* pool, int workers,
                int64_t& written) {
  Export& E = job.state->E;
  Walk& w = E.walk;
  const table::Table& tb = *E.table;
  const table::TableInfo& info = tb.tableInfo();
  written = 0;
  if (last < first || info.recordLength == 0 || E.error != 0) return E.error == 0;
  w.file = tb.tableFile();
  w.length = info.recordLength;
  w.firstOffset = table::recordOffset(tb, first);
  w.list = nullptr;
  w.records = int64_t{last} - first + 1;
  w.keepDeleted = keepDeleted;
  return walkBlocks(*job.state, pool, workers, written);
}

bool writeRows(Job& job, const uint32_t* records, int64_t count, bool keepDeleted, pool::Pool* pool, int workers,
               int64_t& written) {
  Export& E = job.state->E;
  Walk& w = E.walk;
  const table::Table& tb = *E.table;
  const table::TableInfo& info = tb.tableInfo();
  written = 0;
  if (count <= 0 || info.recordLength == 0 || E.error != 0) return E.error == 0;
  w.file = tb.tableFile();
  w.length = info.recordLength;
  w.firstOffset = table::recordOffset(tb, 1);
  w.list = records;
  w.records = count;
  w.keepDeleted = keepDeleted;
  // The records lie anywhere in the file: read in place from one mapping of it
  // all, shared by every thread (a file that cannot be mapped is read record by record).
  if (files::openMappedTable(w.map, w.file) && !files::mapTableWindow(w.map, 0, size_t{1} << 62))
    files::closeMappedTable(w.map);
  const bool ok = walkBlocks(*job.state, pool, workers, written);
  files::closeMappedTable(w.map);
  w.list = nullptr;
  return ok;
}

}  // namespace exporter
