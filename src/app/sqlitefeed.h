// Rows of one table into an SQLite database, fast: the records are gathered in
// chunks by the calling thread, each chunk is made into a small database in
// memory of its own on a thread of the worker pool (values made, rows inserted
// there), and the finished chunks are moved into the target table in order,
// each in one transaction, by SQLite's copy of whole rows from one table to
// another of the same columns. The one connection to the target is used by one
// thread at a time: whichever holds the feed's turn to move (a pool thread, or
// the caller when it would wait anyway), so that gathering and moving overlap.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/pool.h"
#include "platform/sqlitedb.h"
#include "print/export_typed.h"

namespace sqlitefeed {

// What a chunk is doing: free (records go into it, or none yet), queued (full,
// waiting for a thread to make it), making, made (its database holds its rows).
enum class State : uint8_t { free, queued, making, made };

// One chunk of records and the database in memory its rows are made in. Only
// the thread that has it in state making touches its database and values.
struct Chunk {
  std::vector<unsigned char> bytes;  // the records, Feed::length bytes each
  std::vector<size_t> sizes;         // each record's own size
  std::string name;                  // its shared database's name
  sqlitedb::Db db;                   // that database, opened when first made
  sqlitedb::Statement insert;        // the INSERT of one row into it
  std::vector<typed::Value> values;  // one row's values, kept for their room
  int64_t memosUnread = 0;           // memo values made null, over every filling
  State state = State::free;         // guarded by Feed::lock
  bool ok = true;                    // the making went well (else `error` says why)
  std::string error;                 // why it did not
};

// One table's rows on their way. Made by start, used by add and finish on
// one thread; not copied.
struct Feed {
  sqlitedb::Db* target = nullptr;        // the database the table is in
  const typed::Layout* layout = nullptr;  // its columns
  std::string table;                     // the table's name, quoted for SQL
  std::string create;                    // its CREATE TABLE, for each chunk's own database
  size_t length = 0;                     // bytes of a record
  size_t chunkRows = 0;                  // records in a chunk
  std::vector<std::unique_ptr<Chunk>> ring;  // chunk n is ring[n % ring.size()]
  int64_t filling = 0;                   // the chunk records go into now
  int64_t moved = 0;                     // chunks moved into the target so far
  std::mutex lock;                       // guards the chunks' states, `moved`, `filling`, `moving`, `stop`, `error`
  std::condition_variable queued;        // a chunk waits to be made, or the feed stops
  std::condition_variable changed;       // a chunk is made or moved
  bool moving = false;                   // a thread is moving a chunk into the target
  bool stop = false;                     // the workers end
  std::atomic<bool> failed{false};       // an error was met (in `error`): nothing more is moved
  std::string error;                     // the first error's message
  pool::Crew crew;                       // the pool threads that make chunks
};

// Starts feeding the rows of `layout` (its table open) into the table `name`
// of `target`, which is already there with the columns of `create` (the
// CREATE TABLE of that name, run again in each chunk's database). Chunks of
// `chunkRows` records (0: about 2 MiB of records) are made on up to `threads`
// threads of `workers` (none: on this thread alone). `name` is quoted for SQL.
void start(Feed& feed, sqlitedb::Db& target, const typed::Layout& layout, const std::string& name,
           const std::string& create, size_t chunkRows, pool::Pool* workers, int threads);

// Adds one record (`size` bytes from its deletion flag; bytes past it read as
// blanks), and moves the chunks that are made into the target as it goes.
// False once anything has failed (feed.error says what); later calls do
// nothing.
bool add(Feed& feed, const unsigned char* record, size_t size);

// Moves the rest into the target, ends the pool's work and closes the chunks'
// databases. `memosUnread` gets the count of memo values made null because
// they could not be read. False, with the message in `err`, when anything
// failed; the rows of the chunks moved before it stay in the target.
bool finish(Feed& feed, int64_t* memosUnread, std::string* err);

// ---- Chunks made and moved by a caller of its own (many tables at once) ----

// A chunk not yet used, named apart from every other: its database is opened
// when its rows are first made.
std::unique_ptr<Chunk> newChunk();

// The records of `length` bytes a chunk takes by default: about 4 MiB of them.
size_t chunkRowsFor(size_t length);

// Makes the rows of chunk c's records (c.bytes, `length` bytes each, c.sizes
// their own sizes) in its database, emptied first, in one transaction: the
// table `table` (quoted for SQL) of `create`, its values by `layout`. Memo
// values made null add to c.memosUnread. c.ok false, with c.error, when it
// fails. Safe on any thread that alone holds c.
void makeRows(Chunk& c, const typed::Layout& layout, const std::string& table, const std::string& create,
              size_t length);

// Copies the rows made in chunk c into `table` (quoted) of `target`, which has
// its columns, in one transaction. False, with the message in `err`, when it
// fails (the target as it was).
bool moveRows(sqlitedb::Db& target, const Chunk& c, const std::string& table, std::string* err);

// Closes chunk c's database. Safe when it was never opened.
void closeChunk(Chunk& c);

}  // namespace sqlitefeed
