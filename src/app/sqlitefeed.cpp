#include "app/sqlitefeed.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace sqlitefeed {

namespace {

// This module keeps no state: each feed is a value passed in.

constexpr size_t chunkBytes = size_t{4} << 20;  // records in a chunk, by default: about this many bytes

Chunk& chunkAt(Feed& f, int64_t n) { return *f.ring[static_cast<size_t>(n) % f.ring.size()]; }

// REQUIRES: f.lock held.
void fail(Feed& f, const std::string& why) {
  if (!f.failed) f.error = why;
  f.failed = true;
}

void bindRow(sqlitedb::Statement& st, const std::vector<typed::Value>& values) {
  for (size_t i = 0; i < values.size(); ++i) {
    const typed::Value& v = values[i];
    const int p = static_cast<int>(i) + 1;
    switch (v.kind) {
      case typed::Kind::null: sqlitedb::bindNull(st, p); break;
      case typed::Kind::integer: sqlitedb::bindInteger(st, p, v.integer); break;
      case typed::Kind::real: sqlitedb::bindReal(st, p, v.real); break;
      case typed::Kind::text: sqlitedb::bindText(st, p, v.bytes.data(), v.bytes.size()); break;
      case typed::Kind::bytes: sqlitedb::bindBytes(st, p, v.bytes.data(), v.bytes.size()); break;
    }
  }
}

// Makes the rows of chunk c in its own database. Safe on any thread that
// holds c in state making.
void makeChunk(const Feed& f, Chunk& c) { makeRows(c, *f.layout, f.table, f.create, f.length); }

// Copies the rows of chunk c into the target table, in one transaction.
bool copyChunk(Feed& f, Chunk& c, std::string* err) { return moveRows(*f.target, c, f.table, err); }

// One step of the feed's work for the thread holding `hold` (on f.lock): moves
// the oldest chunk into the target when it is made and no one else moves;
// else makes the oldest queued chunk (`oldestOnly`: only the oldest chunk not
// moved, which the caller waits for). False when there was nothing to do.
bool step(Feed& f, std::unique_lock<std::mutex>& hold, bool oldestOnly) {
  if (f.moved < f.filling && !f.moving && chunkAt(f, f.moved).state == State::made) {
    Chunk& c = chunkAt(f, f.moved);
    f.moving = true;
    hold.unlock();
    std::string err;
    const bool ok = f.failed || (c.ok ? copyChunk(f, c, &err) : (err = c.error, false));
    c.bytes.clear();
    c.sizes.clear();
    hold.lock();
    if (!ok) fail(f, err);
    c.state = State::free;
    ++f.moved;
    f.moving = false;
    f.changed.notify_all();
    return true;
  }
  const int64_t last = oldestOnly ? std::min(f.moved + 1, f.filling) : f.filling;
  for (int64_t n = f.moved; n < last; ++n) {
    Chunk& c = chunkAt(f, n);
    if (c.state != State::queued) continue;
    c.state = State::making;
    hold.unlock();
    if (!f.failed) makeChunk(f, c);
    hold.lock();
    c.state = State::made;
    f.changed.notify_all();
    f.queued.notify_one();  // a waiting pool thread may move it
    return true;
  }
  return false;
}

// A pool thread's job: makes the queued chunks, oldest first, and moves the
// made ones in turn, until the feed stops.
void worker(void* context, int) {
  Feed& f = *static_cast<Feed*>(context);
  std::unique_lock<std::mutex> hold(f.lock);
  while (!f.stop)
    if (!step(f, hold, false)) f.queued.wait(hold);
}

// Works or waits until fewer than `ahead` chunks are not moved yet.
void drainTo(Feed& f, int64_t ahead) {
  std::unique_lock<std::mutex> hold(f.lock);
  while (f.filling - f.moved > ahead)
    if (!step(f, hold, true)) f.changed.wait(hold);
}

// Hands the chunk being filled to the threads and starts the next.
void queueFilling(Feed& f) {
  {
    std::lock_guard<std::mutex> hold(f.lock);
    chunkAt(f, f.filling).state = State::queued;
    ++f.filling;
  }
  f.queued.notify_one();
}

}  // namespace

std::unique_ptr<Chunk> newChunk() {
  auto c = std::make_unique<Chunk>();
  char id[64];
  std::snprintf(id, sizeof id, "/virelo-%ld-%p", static_cast<long>(::getpid()), static_cast<void*>(c.get()));
  c->name = id;
  return c;
}

size_t chunkRowsFor(size_t length) { return std::clamp<size_t>(chunkBytes / std::max<size_t>(1, length), 64, 65536); }

void makeRows(Chunk& c, const typed::Layout& layout, const std::string& table, const std::string& create,
              size_t length) {
  std::string err;
  bool ok = true;
  if (c.db.handle == nullptr) {
    std::string insert = "INSERT INTO " + table + " VALUES (";
    for (size_t i = 0; i < layout.columns.size(); ++i) insert += i ? ",?" : "?";
    insert += ")";
    ok = sqlitedb::openShared(c.db, c.name, &err) && sqlitedb::exec(c.db, create, &err) &&
         sqlitedb::prepare(c.db, insert, c.insert, &err);
  }
  ok = ok && sqlitedb::exec(c.db, "BEGIN; DELETE FROM " + table + ";", &err);
  for (size_t k = 0; ok && k < c.sizes.size(); ++k) {
    typed::recordValues(layout, c.bytes.data() + k * length, c.sizes[k], c.values, c.memosUnread);
    bindRow(c.insert, c.values);
    ok = sqlitedb::step(c.db, c.insert, &err);
  }
  ok = ok && sqlitedb::exec(c.db, "COMMIT;", &err);
  if (!ok && c.db.handle != nullptr) sqlitedb::exec(c.db, "ROLLBACK;", nullptr);
  c.ok = ok;
  if (!ok) c.error = err;
}

bool moveRows(sqlitedb::Db& target, const Chunk& c, const std::string& table, std::string* err) {
  if (!sqlitedb::exec(target, "ATTACH '" + sqlitedb::sharedUri(c.name) + "' AS virelo_chunk;", err)) return false;
  const bool ok = sqlitedb::exec(
      target, "BEGIN; INSERT INTO main." + table + " SELECT * FROM virelo_chunk." + table + "; COMMIT;", err);
  if (!ok) sqlitedb::exec(target, "ROLLBACK;", nullptr);
  sqlitedb::exec(target, "DETACH virelo_chunk;", nullptr);
  return ok;
}

void closeChunk(Chunk& c) {
  sqlitedb::finalize(c.insert);
  sqlitedb::close(c.db);
}

void start(Feed& f, sqlitedb::Db& target, const typed::Layout& layout, const std::string& name,
           const std::string& create, size_t chunkRows, pool::Pool* workers, int threads) {
  f.target = &target;
  f.layout = &layout;
  f.table = name;
  f.create = create;
  f.length = std::max<size_t>(1, layout.table->tableInfo().recordLength);
  f.chunkRows = chunkRows > 0 ? chunkRows : chunkRowsFor(f.length);
  const int called = workers != nullptr && threads > 0 ? std::min(threads, workers->size) : 0;
  f.ring.clear();
  for (int k = 0; k < called + 2; ++k) f.ring.push_back(newChunk());
  if (called > 0) {
    f.crew.job = worker;
    f.crew.context = &f;
    pool::call(*workers, f.crew, called);
  }
}

bool add(Feed& f, const unsigned char* record, size_t size) {
  if (f.failed) return false;
  Chunk& c = chunkAt(f, f.filling);
  const size_t at = c.bytes.size();
  const size_t n = std::min(size, f.length);
  c.bytes.resize(at + f.length, ' ');
  std::memcpy(c.bytes.data() + at, record, n);
  c.sizes.push_back(n);
  if (c.sizes.size() < f.chunkRows) return true;
  queueFilling(f);
  drainTo(f, static_cast<int64_t>(f.ring.size()) - 1);  // the next chunk's place must be free
  return !f.failed;
}

bool finish(Feed& f, int64_t* memosUnread, std::string* err) {
  if (!f.failed && !chunkAt(f, f.filling).sizes.empty()) queueFilling(f);
  drainTo(f, 0);
  {
    std::lock_guard<std::mutex> hold(f.lock);
    f.stop = true;
  }
  f.queued.notify_all();
  pool::finish(f.crew);
  int64_t unread = 0;
  for (const std::unique_ptr<Chunk>& c : f.ring) {
    unread += c->memosUnread;
    closeChunk(*c);
  }
  f.ring.clear();
  if (memosUnread != nullptr) *memosUnread = unread;
  if (f.failed && err != nullptr) *err = f.error;
  f.filling = f.moved = 0;
  return !f.failed;
}

}  // namespace sqlitefeed
