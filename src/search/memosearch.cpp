// The search with memo text.
//
// What. The rows from the start are cut into runs, each examined on its own:
// its records are read (one read in the natural order, one per row in a list
// order), their own bytes scanned for text 1 and text 2 as the plain search
// scans a block (an occurrence counts for the record it lies wholly inside), and
// for every row that may still become the hit, its memo fields' block numbers
// are taken. These are sorted by their place in the memo file, and each memo
// block is looked at once, however many rows point to it: its head checked and
// its text found as table/memo finds them (memo::memoAtBlock), and the text
// scanned for the texts its rows still lack. The run's hit is its first row
// that then holds both. A run's result depends on its rows' bytes and the memo
// file alone, so runs may be examined in any order by any thread.
//
// Reading the memo file. Each thread reads it through a window of 256 KiB:
// the memo blocks of a run, taken in file order, are found in the window as
// long as they lie in it; the next one that does not is read with as much of
// the file after it as the run's further blocks and its own text need (at
// least 4 KiB, at most the window). A memo file written in record order is so
// read straight through in pieces of 256 KiB, every byte once (a window that
// stays in the core's cache while it is scanned: 512 KiB were no faster, 128
// KiB slower). A text longer than the window is read
// on in window-sized pieces that overlap by the most bytes an occurrence may
// take (a text's length; in UTF-8 text, where one character may take more
// bytes than its fold, four for each of its bytes) less one byte, so
// an occurrence across two pieces is found. Nothing read is trusted: a block's
// head and length are those memoAtBlock accepts, every read is cut at the file's
// size, and a read that comes up short ends the memo's text there.
//
// Threads. Runs grow from one row to 4,096 rows (or 256 KiB of records), four
// times longer each time, so a hit close to the start (the next hit of a run of
// F8s, or of --find) costs a few reads; then they go out in waves, of a run for
// each thread first and twice as many each time up to four for each, to the
// calling thread and the threads of the worker pool, each taking the next run
// of the wave, and the results are taken in row order once the wave is done. The keyboard is polled between waves.
// Everything a run writes is its own result and its thread's buffers; the
// terms are written before the wave's threads are called and only read by them.
//
// Worst case. Memos scattered over the file (each run's blocks far apart) cost
// a read of 4 KiB for each: a memo file of small memos so read gets through up
// to 4 KiB per memo. A text is scanned once for each text asked for, in pieces
// that overlap by less than the longest occurrence. Memory: a window and the buffers of one
// run (256 KiB of records and 48 bytes a row) for each thread used, kept from
// search to search.
#include "search/memosearch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/pool.h"
#include "search/regex.h"
#include "search/regexscan.h"
#include "search/scanner.h"
#include "search/workers.h"
#include "table/header.h"
#include "table/memo.h"

namespace search {
namespace {

constexpr size_t windowBytes = size_t{256} << 10;  // memo file bytes a thread reads at a time, at most
constexpr size_t leastRead = size_t{4} << 10;      // the least a read of the memo file asks for
constexpr size_t runBytes = size_t{256} << 10;     // record bytes of the longest run
constexpr int64_t runRecords = 4096;               // rows of the longest run
constexpr int runsPerThread = 4;                   // runs of a wave for each thread, at most
constexpr size_t scanPiece = 65535;                // bytes the scanner takes at a time

// A memo field searched: where its bytes lie in a record.
struct MemoField {
  int field = 0;    // its number
  size_t pos = 0;   // record position of its first byte
  size_t width = 0; // its bytes
};

// What every run of one search shares: written before a wave, only read in it.
struct Terms {
  const files::TableFile* file = nullptr;  // the table
  const table::Order* order = nullptr;     // the rows' order; nullptr: natural
  int64_t recordLength = 1;                // bytes of a record
  int64_t headerLength = 0;                // bytes before record 1
  bool measured = false;                   // the records the table held were measured when it opened
  int64_t first = 1, last = 0;             // the records that can be hits
  bool skipDeleted = false;                // a deleted record is no hit
  bool recordBytes = true;                 // the texts may lie in the record's own bytes
  std::vector<MemoField> fields;           // the memo fields whose text is searched
  const memo::MemoFile* memoFile = nullptr;  // their memo file, open
  int64_t memoSize = 0;                    // its size when the search began
  ScanPattern scan1, scan2;                // the texts, ready for the scanner
  size_t length1 = 0, length2 = 0;         // their bytes; length2 0: no text 2
  const Regex* regex1 = nullptr;           // the texts as regular expressions (then matched, not
  const Regex* regex2 = nullptr;           // scanned), or null
  std::vector<RegexSpan> spans;            // the record's values a regular expression is matched in
};

// One run of rows and what was found in it.
struct Run {
  int64_t firstRow = 0;                    // its first row
  int64_t rows = 0;                        // its rows (fewer once read when the table ended early)
  int64_t hit = -1;                        // the hit's index in the run, -1 for none
  int64_t offset1 = offsetInNoRecord;      // the hit's text 1 in its record: record-area offset
  int64_t offset2 = offsetInNoRecord;      // and text 2
  int32_t length1 = 0, length2 = 0;        // the stored bytes of those occurrences (or matches)
  MemoMark memo1, memo2;                   // or in a memo
  int error = 0;                           // errno of a failed read of the table
  bool ended = false;                      // the table ended within the run (never measured)
};

// A memo field of a row that points to a memo block.
struct Ref {
  int64_t offset;  // the block's file offset
  int32_t row;     // the row's index in its run
  int32_t field;   // the field
};

// A thread's buffers, kept from search to search.
struct Scratch {
  std::vector<unsigned char> records;   // the run's records, row i at i * recordLength
  std::vector<unsigned char> window;    // memo file bytes
  int64_t windowStart = 0;              // file offset of window[0]
  size_t windowFill = 0;                // bytes of it read
  std::vector<Ref> refs;                // the run's memo blocks to look at
  std::vector<int64_t> at1, at2;        // per row: the text's record position, -1 for none
  std::vector<int32_t> length1, length2; // per row: the stored bytes of that occurrence (or match)
  std::vector<unsigned char> text;      // a memo's whole text, for a regular expression
  std::vector<MemoMark> mark1, mark2;   // per row: the text's place in a memo (field 0: none)
  std::vector<uint8_t> candidate;       // per row: it can be a hit (range, deletion)
};

// The buffers of each thread of the pool a search calls (index + 1). One
// search that calls the pool runs at a time in the program, so one set serves
// every such search; they keep their size between searches.
Scratch scratches[pool::maxThreads + 1];

// The buffers of the thread that runs the search: its own, so that searches
// that run as jobs of the pool (alone) may run alongside one another. They
// keep their size between its searches.
Scratch& callerScratch() {
  thread_local Scratch s;
  return s;
}

// The most bytes an occurrence of `p` takes: its length, or in UTF-8 text,
// where a character may take more bytes than its fold, four for each.
size_t longestOccurrence(const ScanPattern& p) { return p.fixedLength != 0 ? p.fixedLength : 4 * p.length; }

// The first occurrence of `p` in the n bytes at `bytes`, -1 for none, with its
// stored bytes in `stored`; any n, scanned in pieces the scanner takes that
// overlap by the longest occurrence less one byte.
int64_t findIn(const unsigned char* bytes, size_t n, const ScanPattern& p, size_t& stored) {
  if (p.length == 0) return -1;
  const size_t overlap = longestOccurrence(p) - 1;
  for (size_t at = 0; at < n;) {
    const size_t piece = std::min(n - at, scanPiece);
    const uint16_t q = findPrepared(bytes + at, piece, 0, p, piece);
    if (q != noHit) {
      stored = occurrenceLength(bytes + at, piece, q, p);
      return static_cast<int64_t>(at + q);
    }
    if (at + piece >= n || piece <= overlap) return -1;
    at += piece - overlap;
  }
  return -1;
}

// Sets at[i] to the first position in record i (of `rows` records of `length`
// bytes at `bytes`) where p lies wholly inside it, and stored[i] to that
// occurrence's bytes, for the records where none is set yet; the scan takes as
// many whole records at a time as it can.
void markRecords(const unsigned char* bytes, int64_t rows, size_t length, const ScanPattern& p,
                 std::vector<int64_t>& at, std::vector<int32_t>& stored) {
  if (p.length == 0) return;
  const int64_t perPiece = static_cast<int64_t>(std::max<size_t>(1, scanPiece / length));
  for (int64_t r0 = 0; r0 < rows; r0 += perPiece) {
    const size_t fill = static_cast<size_t>(std::min(perPiece, rows - r0)) * length;
    const unsigned char* piece = bytes + static_cast<size_t>(r0) * length;
    for (size_t from = 0; from < fill;) {
      const uint16_t q = findPrepared(piece, fill, from, p, fill - from);
      if (q == noHit) break;
      const size_t r = q / length;
      const size_t bytesTaken = occurrenceLength(piece, fill, q, p);
      if (q + bytesTaken <= (r + 1) * length) {
        int64_t& mark = at[static_cast<size_t>(r0) + r];
        if (mark < 0) {
          mark = static_cast<int64_t>(q - r * length);
          stored[static_cast<size_t>(r0) + r] = static_cast<int32_t>(bytesTaken);
        }
        from = (r + 1) * length;  // one occurrence a record is enough
      } else {
        from = q + 1u;
      }
    }
  }
}

// The record part for regular expressions: at[i] and length[i] become the
// first match of r in record i, value by value (regexscan's matchRecord).
void matchRecords(const unsigned char* bytes, int64_t rows, size_t length, const Regex& r,
                  const std::vector<RegexSpan>& spans, std::vector<int64_t>& at, std::vector<int32_t>& lengths) {
  for (size_t i = 0; i < static_cast<size_t>(rows); ++i) {
    RegexMatch m;
    if (!matchRecord(r, bytes + i * length, length, spans, m)) continue;
    at[i] = static_cast<int64_t>(m.start);
    lengths[i] = static_cast<int32_t>(m.length);
  }
}

// The memo file's bytes from file offset `at`: at least `need` of them (fewer
// only where the file ends), from the window when they are in it, else read
// into it with `hint` bytes at least. `avail` is how many stand there.
const unsigned char* bytesAt(const Terms& t, Scratch& s, int64_t at, size_t need, size_t hint, size_t& avail) {
  const int64_t windowEnd = s.windowStart + static_cast<int64_t>(s.windowFill);
  if (at >= s.windowStart && at < windowEnd) {
    avail = static_cast<size_t>(windowEnd - at);
    if (avail >= need || windowEnd >= t.memoSize) return s.window.data() + (at - s.windowStart);
  }
  if (s.window.size() < windowBytes) s.window.resize(windowBytes);
  const size_t want = static_cast<size_t>(
      std::min<int64_t>(static_cast<int64_t>(std::clamp(std::max(hint, need), leastRead, windowBytes)),
                        std::max<int64_t>(t.memoSize - at, 0)));
  const int64_t got = want == 0 ? 0 : files::readSideFile(t.memoFile->file, at, s.window.data(), want);
  s.windowStart = at;
  s.windowFill = got > 0 ? static_cast<size_t>(got) : 0;
  avail = s.windowFill;
  return s.window.data();
}

// Looks at the memo block at file offset `offset` and scans its text for text 1
// (want1) and text 2 (want2): pos1 and pos2 become the text positions of their
// first occurrences, -1 where there is none (or the block holds no text memo).
// A read takes the file up to `readTo` (the run's further blocks) or the
// memo's end, whichever is further, within the window's size.
void scanMemo(const Terms& t, Scratch& s, int64_t offset, int64_t readTo, bool want1, bool want2, int64_t& pos1,
              int64_t& pos2, size_t& length1, size_t& length2) {
  pos1 = pos2 = -1;
  length1 = t.length1;
  length2 = t.length2;
  size_t avail = 0;
  const unsigned char* head = bytesAt(t, s, offset, 8, static_cast<size_t>(readTo - offset), avail);
  const memo::Memo m = memo::memoAtBlock(*t.memoFile, offset, head, std::min<size_t>(avail, 8), t.memoSize, 'M');
  if (m.status != memo::Status::ok) return;
  int64_t end = m.start + m.limit;  // file offset past the text, unless a terminator comes first
  if (t.regex1 != nullptr) {
    // A regular expression takes the text whole: gathered, then matched.
    s.text.clear();
    for (int64_t at = m.start; at < end;) {
      const size_t want = static_cast<size_t>(std::min<int64_t>(std::max(end, readTo) - at, windowBytes));
      const unsigned char* p = bytesAt(t, s, at, 1, want, avail);
      size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(avail), end - at));
      if (n == 0) break;  // the file ends short of the text
      const void* stop = m.terminator >= 0 ? std::memchr(p, m.terminator, n) : nullptr;
      if (stop) n = static_cast<size_t>(static_cast<const unsigned char*>(stop) - p);
      s.text.insert(s.text.end(), p, p + n);
      if (stop) break;
      at += static_cast<int64_t>(n);
    }
    RegexMatch match;
    if (want1 && matchRegex(*t.regex1, s.text.data(), s.text.size(), match)) {
      pos1 = static_cast<int64_t>(match.start);
      length1 = match.length;
    }
    if (want2 && t.regex2 != nullptr && matchRegex(*t.regex2, s.text.data(), s.text.size(), match)) {
      pos2 = static_cast<int64_t>(match.start);
      length2 = match.length;
    }
    return;
  }
  const size_t overlap = std::max(want1 ? longestOccurrence(t.scan1) : 0, want2 ? longestOccurrence(t.scan2) : 0) - 1;
  for (int64_t at = m.start; at < end && ((want1 && pos1 < 0) || (want2 && pos2 < 0));) {
    const size_t hint = static_cast<size_t>(std::min<int64_t>(std::max(end, readTo) - at, windowBytes));
    const unsigned char* p = bytesAt(t, s, at, overlap + 1, hint, avail);
    size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(avail), end - at));
    if (m.terminator >= 0) {
      const void* stop = n > 0 ? std::memchr(p, m.terminator, n) : nullptr;
      if (stop) {
        n = static_cast<size_t>(static_cast<const unsigned char*>(stop) - p);
        end = at + static_cast<int64_t>(n);
      }
    }
    if (want1 && pos1 < 0) {
      const int64_t q = findIn(p, n, t.scan1, length1);
      if (q >= 0) pos1 = at - m.start + q;
    }
    if (want2 && pos2 < 0) {
      const int64_t q = findIn(p, n, t.scan2, length2);
      if (q >= 0) pos2 = at - m.start + q;
    }
    if (n <= overlap) return;  // the file ends short of the text: nothing more is there
    at += static_cast<int64_t>(n - overlap);
  }
}

// The record of row i of run r.
int64_t recordOfRow(const Terms& t, const Run& r, int64_t i) {
  return t.order ? table::recordOf(*t.order, r.firstRow + i) : r.firstRow + i;
}

// Reads the run's records into s.records; false with r.error set when a read
// fails, or comes up short in a table that was measured (it shrank).
bool readRun(const Terms& t, Run& r, Scratch& s) {
  const size_t length = static_cast<size_t>(t.recordLength);
  s.records.resize(static_cast<size_t>(r.rows) * length);
  const int64_t pieces = t.order ? r.rows : 1;
  const size_t perPiece = t.order ? length : s.records.size();
  for (int64_t i = 0; i < pieces; ++i) {
    const int64_t record = recordOfRow(t, r, i);
    const ptrdiff_t got = files::readTableAt(*t.file, t.headerLength + (record - 1) * t.recordLength,
                                             s.records.data() + static_cast<size_t>(i) * length, perPiece);
    if (got < 0) {
      r.error = errno != 0 ? errno : EIO;
      return false;
    }
    if (static_cast<size_t>(got) < perPiece) {
      if (t.measured) {
        r.error = EIO;
        return false;
      }
      r.rows = t.order ? i : static_cast<int64_t>(static_cast<size_t>(got) / length);
      r.ended = true;
      return true;
    }
  }
  return true;
}

// Examines one run: its hit, if it has one, with where its texts lie.
void examineRun(const Terms& t, Run& r, Scratch& s) {
  if (!readRun(t, r, s)) return;
  const size_t rows = static_cast<size_t>(r.rows);
  const size_t length = static_cast<size_t>(t.recordLength);
  s.at1.assign(rows, -1);
  s.at2.assign(rows, -1);
  s.length1.assign(rows, static_cast<int32_t>(t.length1));
  s.length2.assign(rows, static_cast<int32_t>(t.length2));
  s.mark1.assign(rows, MemoMark{});
  s.mark2.assign(rows, MemoMark{});
  s.candidate.assign(rows, 0);
  for (size_t i = 0; i < rows; ++i) {
    const int64_t record = recordOfRow(t, r, static_cast<int64_t>(i));
    s.candidate[i] = record >= t.first && record <= t.last &&
                     !(t.skipDeleted && table::isDeleted(s.records[i * length]));
  }
  if (t.recordBytes && t.regex1 != nullptr) {
    matchRecords(s.records.data(), r.rows, length, *t.regex1, t.spans, s.at1, s.length1);
    if (t.regex2 != nullptr) matchRecords(s.records.data(), r.rows, length, *t.regex2, t.spans, s.at2, s.length2);
  } else if (t.recordBytes) {
    markRecords(s.records.data(), r.rows, length, t.scan1, s.at1, s.length1);
    if (t.length2 > 0) markRecords(s.records.data(), r.rows, length, t.scan2, s.at2, s.length2);
  }
  const auto has2 = [&](size_t i) { return t.length2 == 0 || s.at2[i] >= 0 || s.mark2[i].field != 0; };
  const auto has1 = [&](size_t i) { return s.at1[i] >= 0 || s.mark1[i].field != 0; };
  // Rows after the first that is a hit by its own bytes need no memo read.
  size_t limit = rows;
  for (size_t i = 0; i < rows && limit == rows; ++i)
    if (s.candidate[i] && has1(i) && has2(i)) limit = i;

  s.refs.clear();
  for (size_t i = 0; i < limit; ++i) {
    if (!s.candidate[i]) continue;
    const unsigned char* record = s.records.data() + i * length;
    for (const MemoField& f : t.fields) {
      const int64_t offset = memo::memoBlockOffset(*t.memoFile, record + f.pos, f.width, t.memoSize);
      if (offset >= 0) s.refs.push_back(Ref{offset, static_cast<int32_t>(i), f.field});
    }
  }
  std::sort(s.refs.begin(), s.refs.end(), [](const Ref& a, const Ref& b) {
    return a.offset != b.offset ? a.offset < b.offset : a.row != b.row ? a.row < b.row : a.field < b.field;
  });
  s.windowFill = 0;
  size_t reach = 0;  // the first block past the window a read at the current one would take
  for (size_t k = 0; k < s.refs.size();) {
    const int64_t offset = s.refs[k].offset;
    size_t e = k;
    bool want1 = false, want2 = false;
    for (; e < s.refs.size() && s.refs[e].offset == offset; ++e) {
      want1 = want1 || s.at1[static_cast<size_t>(s.refs[e].row)] < 0;
      want2 = want2 || (t.length2 > 0 && s.at2[static_cast<size_t>(s.refs[e].row)] < 0);
    }
    reach = std::max(reach, e);
    while (reach < s.refs.size() && s.refs[reach].offset - offset < static_cast<int64_t>(windowBytes - leastRead))
      ++reach;
    int64_t pos1 = -1, pos2 = -1;
    size_t length1 = 0, length2 = 0;
    scanMemo(t, s, offset, s.refs[reach - 1].offset + static_cast<int64_t>(leastRead), want1, want2, pos1, pos2,
             length1, length2);
    for (; k < e; ++k) {
      const size_t row = static_cast<size_t>(s.refs[k].row);
      const int field = s.refs[k].field;
      // A row's blocks come in file order: its lowest field that holds a text marks it.
      MemoMark& m1 = s.mark1[row];
      MemoMark& m2 = s.mark2[row];
      if (pos1 >= 0 && s.at1[row] < 0 && (m1.field == 0 || field < m1.field)) m1 = MemoMark{field, pos1, length1};
      if (pos2 >= 0 && s.at2[row] < 0 && (m2.field == 0 || field < m2.field)) m2 = MemoMark{field, pos2, length2};
    }
  }

  for (size_t i = 0; i <= limit && i < rows; ++i) {
    if (!s.candidate[i] || !has1(i) || !has2(i)) continue;
    const int64_t recordStart = (recordOfRow(t, r, static_cast<int64_t>(i)) - 1) * t.recordLength;
    r.hit = static_cast<int64_t>(i);
    if (s.at1[i] >= 0) r.offset1 = recordStart + s.at1[i];
    else r.memo1 = s.mark1[i];
    if (t.length2 > 0 && s.at2[i] >= 0) r.offset2 = recordStart + s.at2[i];
    else if (t.length2 > 0) r.memo2 = s.mark2[i];
    r.length1 = s.at1[i] >= 0 ? s.length1[i] : 0;
    r.length2 = t.length2 > 0 && s.at2[i] >= 0 ? s.length2[i] : 0;
    return;
  }
}

// The runs of one wave and the next one to take.
struct Wave {
  const Terms* terms = nullptr;     // what they look for
  Run* runs = nullptr;              // the runs
  int64_t count = 0;                // how many
  std::atomic<int64_t> next{0};     // the next run to take
};

// A thread's part of a wave: runs in turn until none is left. The calling
// thread is index -1.
void waveJob(void* context, int index) {
  Wave& w = *static_cast<Wave*>(context);
  Scratch& s = index < 0 ? callerScratch() : scratches[index + 1];
  for (;;) {
    const int64_t k = w.next.fetch_add(1, std::memory_order_relaxed);
    if (k >= w.count) return;
    examineRun(*w.terms, w.runs[k], s);
  }
}

// Examines every run of `runs`, on the calling thread and up to threads - 1 of the pool.
void runWave(const Terms& t, std::vector<Run>& runs, pool::Pool* p, int threads) {
  Wave w;
  w.terms = &t;
  w.runs = runs.data();
  w.count = static_cast<int64_t>(runs.size());
  pool::Crew crew;
  crew.job = waveJob;
  crew.context = &w;
  if (p != nullptr && threads > 1 && runs.size() > 1)
    pool::call(*p, crew, std::min<int>(threads - 1, static_cast<int>(runs.size()) - 1));
  waveJob(&w, -1);
  pool::finish(crew);
}

// The memo fields of `t` that `q` searches (text memos whose bytes lie inside the record).
std::vector<MemoField> searchedFields(const table::Table& t, const Query& q) {
  std::vector<MemoField> out;
  const table::TableInfo& info = t.tableInfo();
  for (int f = 1; f <= info.fieldCount; ++f) {
    const table::FieldDesc& d = t.field(f);
    if (d.fieldType != 'M' || !memo::isMemoField(d.fieldType, info.version)) continue;
    if (q.field != 0 && q.field != f) continue;
    const size_t pos = static_cast<size_t>(t.fieldEnd(f - 1)) + 1;
    if (pos + d.fieldWidth > static_cast<size_t>(info.recordLength)) continue;
    out.push_back(MemoField{f, pos, d.fieldWidth});
  }
  return out;
}

// True when field f of t is a text memo field.
bool textMemoField(const table::Table& t, int f) {
  return f >= 1 && f <= t.tableInfo().fieldCount && t.field(f).fieldType == 'M' &&
         memo::isMemoField('M', t.tableInfo().version);
}

}  // namespace

bool memoSearchApplies(const table::Table& t, const Query& q) {
  if (!q.memos || q.pattern1.empty()) return false;
  if (q.field != 0) return textMemoField(t, q.field);
  return t.memo.state == memo::FileState::open && !searchedFields(t, q).empty();
}

Outcome findWithMemos(table::Table& t, const Query& q, const table::Order& o, bool continueSearch,
                      int64_t fromRow, const Position& from) {
  const table::TableInfo& info = t.tableInfo();
  Terms terms;
  terms.file = &t.tableFile();
  terms.order = o.natural() ? nullptr : &o;
  terms.recordLength = info.recordLength;
  terms.headerLength = info.headerLength;
  terms.measured = info.fileRecords >= 0;
  terms.first = q.firstRecord;
  terms.last = std::min<int64_t>(q.lastRecord, t.recordLimit());
  terms.skipDeleted = q.skipDeleted;
  terms.recordBytes = q.field == 0;
  terms.memoFile = &t.memo;
  terms.memoSize = t.memo.state == memo::FileState::open ? files::sideFileSize(t.memo.file) : -1;
  if (terms.memoSize >= 0) terms.fields = searchedFields(t, q);
  terms.regex1 = q.regex1;
  terms.regex2 = q.pattern2.empty() ? nullptr : q.regex2;
  if (terms.regex1 != nullptr) {
    if (terms.recordBytes) terms.spans = regexSpans(t, 0);
    terms.length1 = 1;  // lengths are the matches'
    terms.length2 = terms.regex2 != nullptr ? 1 : 0;
  } else {
    preparePattern(q.pattern1, q.ignoreCase, terms.scan1, q.fold);
    preparePattern(q.pattern2, q.ignoreCase, terms.scan2, q.fold);
    terms.length1 = terms.scan1.length;
    terms.length2 = q.pattern2.empty() ? 0 : q.pattern2.size();
  }

  Outcome out;
  out.at = Position{from.record, offsetInNoRecord, offsetInNoRecord};
  out.row = o.natural() ? from.record : fromRow;
  int64_t row = o.natural() ? (continueSearch ? int64_t{from.record} + 1 : std::max<int64_t>(q.firstRecord, 1))
                            : (continueSearch ? fromRow + 1 : 1);
  const int64_t lastRow = o.natural() ? terms.last : o.rows;
  // A text never found (too long for the scanner, or a byte no fold gives), or
  // nothing left to search: no row can be a hit.
  const bool hopeless = terms.length1 == 0 || (terms.regex1 == nullptr && !q.pattern2.empty() && terms.scan2.length == 0) ||
                        (!terms.recordBytes && terms.fields.empty()) || info.recordLength == 0;
  if (hopeless || row > lastRow) {
    if (row <= lastRow) {
      out.row = lastRow;
      out.at.record = static_cast<int32_t>(o.natural() ? lastRow : table::recordOf(o, lastRow));
    }
    return out;
  }

  scanPath();  // the scanner chooses its path here, on this thread, not in a worker
  pool::Pool* p = q.alone ? nullptr : workerPool();
  const int threads = p != nullptr ? searchThreads() : 1;
  const int64_t longest = std::max<int64_t>(
      1, std::min<int64_t>(o.natural() ? runRecords : runRecords / 16,
                           static_cast<int64_t>(runBytes / static_cast<size_t>(info.recordLength))));
  int64_t runLength = 1;
  int64_t waveRuns = std::max(threads, 2);  // once runs are long, a run for every thread, then twice as many
  std::vector<Run> runs;
  const int64_t startRow = row;  // for the part done
  while (row <= lastRow) {
    runs.clear();
    const int64_t count = runLength < longest ? 1 : waveRuns;
    for (int64_t k = 0; k < count && row <= lastRow; ++k) {
      Run r;
      r.firstRow = row;
      r.rows = std::min(runLength, lastRow - row + 1);
      row += r.rows;
      runs.push_back(r);
    }
    if (runLength < longest)
      runLength = std::min(longest, runLength * 4);
    else
      waveRuns = std::min<int64_t>(waveRuns * 2, int64_t{threads} * runsPerThread);
    runWave(terms, runs, p, threads);
    for (const Run& r : runs) {
      if (r.error != 0) files::fatalError(t.tableFile().path, r.error);
      if (r.rows > 0) {
        out.row = r.firstRow + (r.hit >= 0 ? r.hit : r.rows - 1);
        out.at.record = static_cast<int32_t>(o.natural() ? out.row : table::recordOf(o, out.row));
      }
      if (r.hit >= 0) {
        out.status = Status::hit;
        out.at.hit1Offset = r.offset1;
        out.at.hit2Offset = terms.length2 > 0 ? r.offset2 : from.hit2Offset;
        out.at.hit1Length = r.length1;
        out.at.hit2Length = r.length2;
        out.memo1 = r.memo1;
        out.memo2 = r.memo2;
        return out;
      }
      if (r.ended) return out;
    }
    if (q.progress) q.progress(static_cast<double>(row - startRow) / static_cast<double>(lastRow - startRow + 1));
    if (console::keyWaiting()) {
      const int key = console::readKey();
      if (key == console::keyEsc) {
        out.status = Status::stopped;
        return out;
      }
      out.keyTyped = key;
    }
  }
  return out;
}

}  // namespace search
