// An index order read while it is shown: a walked order (table/order.h). Its
// rows are the ones buildIndexOrder gives, in the same order, but choosing it
// reads only the index's way down to its first leaf; the first screen's rows
// are read from the first leaf pages when the view first asks for them, and
// the rest by one thread of the worker pool that walks on from there, a few
// thousand entries at a time. When no thread of the pool is free, or the pool
// is none, the rows are read as they are asked for, and awaitWalk reads on in
// pieces while the viewer waits for a key.
//
// The walk and whoever reads the order share one cursor under a lock: the one
// that needs a row not read yet walks to it itself, or waits for the other's
// piece to end. Rows already read are read without the lock. A row once read
// never changes, so every row shown before the walk ends is the row of the
// whole order.
//
// The hand-over (settleWalk): once the walk has ended, the order becomes a plain
// list order, as buildIndexOrder builds it, and the walk and its handle on the
// index file go. A walk that meets a damaged page ends there; settleWalk then
// gives the message and leaves it to the caller to put another order in force
// (the viewer puts the natural order back).
//
// The walk holds its own handle on the index file, so closing the table's
// index files does not end it; dropping the order (its last copy) stops and
// waits for the walk's thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pool.h"
#include "table/indexes.h"
#include "table/order.h"
#include "table/table.h"

namespace table {

// Puts the order of tag `it` into `out` as a walked order named by the tag's
// label; a thread of `workers` (when given and one is free) walks on. Reads
// nothing of the leaf pages itself. False with err when the index file does
// not open again. REQUIRES: the tag is one of indexTags(t); t's header read.
bool startIndexWalk(const Table& t, IndexTag it, pool::Pool* workers, Order* out, std::string* err);

// How the walk of an order stands.
enum class WalkState : uint8_t {
  reading,  // it goes on
  done,     // it ended and was handed over (or the order was no walked order)
  damaged,  // it met a damaged page: err says which
};

// Hands the walk of `o` over once it has ended, waiting for it (reading it on
// the calling thread where no worker does) when `wait`. Done: `o` is the list
// order of its rows, its name the tag's label with ", lacks N" when the index
// lacks records; `rowsOfRecord`, when given, gets per record the first row that
// shows it (for seekIndexRow) and `counts`, when given, what the walk found.
// Damaged: `o` is left as it is (the rows read so far), err holds the message.
// Reading: only without `wait`, nothing changed.
WalkState settleWalk(Order& o, bool wait, std::string* err, std::vector<uint32_t>* rowsOfRecord = nullptr,
                     IndexOrderCounts* counts = nullptr);

// Lets the walk of `o` go on for at most about `nanoseconds`: sleeps while a
// worker walks, or reads a piece on the calling thread when none does. True
// when the walk has ended (or `o` is no walked order).
bool awaitWalk(const Order& o, long nanoseconds);

}  // namespace table
