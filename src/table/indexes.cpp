/*
 * Finds the index files that lie beside a table, opens them and turns their tags into row orders.
 * openIndexes fills t.indexes, which the other functions read; an IndexTag is a pair of positions
 * in that list and its tags, so one taken before a new openIndexes call may no longer fit. Damage
 * is kept as text in the file or tag, and listing, lookup and labels work from that.
 * buildIndexOrder yields the order and the record-to-row table that seekIndexRow then needs.
 */
#include "table/indexes.h"

#include <algorithm>
#include <cctype>

#include "platform/files.h"
#include "table/indexwalk.h"

namespace table {
namespace {

// The cast to unsigned char is needed because tolower is undefined for a negative char, which
// bytes above 127 can be.
std::string lower(std::string_view s) {
  std::string l(s);
  for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return l;
}

std::vector<ix::FieldHint> hintsOf(const Table& t) {
  std::vector<ix::FieldHint> hints;
  for (const FieldDesc& d : t.fields) hints.push_back({d.fieldName, static_cast<char>(d.fieldType)});
  return hints;
}

// True when every field the file's first tag's expression names is a field of t.
bool namesTableFields(const ix::IndexFile& f, const std::vector<ix::FieldHint>& hints) {
  // This guard must come first, since tags[0] is read next.
  if (!f.damage.empty() || f.tags.empty()) return false;
  const std::vector<std::string> used = ix::expressionFields(f.tags[0].expression);
  // An expression that names no field gives no sign of belonging to this table, so it does not
  // count as a match.
  if (used.empty()) return false;
  for (const std::string& u : used) {
    bool found = false;
    for (const ix::FieldHint& h : hints) found = found || lower(h.name) == lower(u);
    if (!found) return false;
  }
  return true;
}

}  // namespace

// Works in two passes: files of the table's own stem first, then strangers judged by their key
// expression.
void openIndexes(Table& t) {
  t.indexes.clear();
  const files::SplitPath sp = files::splitPath(t.path);
  const std::vector<ix::FieldHint> hints = hintsOf(t);
  const std::string stem = lower(sp.name);
  std::vector<std::string> own, others;
  // An empty directory is listed as "./", while the open below uses the bare name, which is
  // relative to the same place.
  for (const files::DirEntry& e : files::findEntries(sp.dir.empty() ? "./" : sp.dir, "*", files::EntryKind::files)) {
    ix::Format format;
    if (!ix::formatForName(e.name, &format)) continue;
    const files::SplitPath ep = files::splitPath(e.name);
    // A file of the table's stem is taken whatever its format; of the rest, .mdx and .cdx files
    // are passed over.
    if (lower(ep.name) == stem)
      own.push_back(e.name);
    else if (format == ix::Format::ndx || format == ix::Format::ntx || format == ix::Format::idx)
      others.push_back(e.name);
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (const std::string& name : pass == 0 ? own : others) {
      // Own files come first, so the limit cuts strangers before them: with 3 own files, at most
      // 61 others get in.
      if (t.indexes.size() >= maxIndexFiles) return;
      ix::Format format;
      ix::formatForName(name, &format);
      auto f = std::make_unique<ix::IndexFile>();
      std::string err;
      // A stranger that fails to open is dropped silently, but an own file is kept with the
      // message as its damage so that it can be named.
      if (!ix::openIndex(*f, sp.dir + name, format, hints, &err)) {
        if (pass == 1) continue;
        f->damage = err;
      }
      if (pass == 1 && !namesTableFields(*f, hints)) continue;
      // Each tag's way down to its first entry read, so that a damaged root or
      // first leaf is named at once.
      for (size_t k = 0; f->damage.empty() && k < f->tags.size(); ++k) {
        if (!f->tags[k].damage.empty()) continue;
        ix::Cursor c;
        ix::Entry e;
        std::string probe;
        // When next fails with probe still empty, the tag merely has no entries; only a message
        // marks it as damaged.
        if (!ix::first(c, *f, static_cast<int>(k), &probe) || (!ix::next(c, &e, &probe) && !probe.empty()))
          f->tags[k].damage = probe;
      }
      t.indexes.push_back(std::move(f));
    }
  }
}

std::vector<std::string> indexLines(const Table& t) {
  std::vector<std::string> lines;
  for (const auto& f : t.indexes) {
    lines.push_back(" Index " + f->name);
    if (!f->damage.empty()) {
      lines.push_back("   " + f->damage);
      continue;
    }
    for (const ix::Tag& tag : f->tags)
      lines.push_back("   " + (tag.damage.empty() ? ix::describeTag(*f, tag) : tag.damage));
  }
  return lines;
}

// The positions returned count damaged files and tags too, so they index t.indexes directly though
// the list skips those.
std::vector<IndexTag> indexTags(const Table& t) {
  std::vector<IndexTag> out;
  for (size_t i = 0; i < t.indexes.size(); ++i) {
    const ix::IndexFile& f = *t.indexes[i];
    if (!f.damage.empty()) continue;
    for (size_t k = 0; k < f.tags.size(); ++k)
      if (f.tags[k].damage.empty()) out.push_back({static_cast<int>(i), static_cast<int>(k)});
  }
  return out;
}

std::string tagLabel(const Table& t, IndexTag it) {
  const ix::IndexFile& f = *t.indexes[static_cast<size_t>(it.file)];
  if (f.format != ix::Format::mdx && f.format != ix::Format::cdx) return f.name;
  return f.name + " " + f.tags[static_cast<size_t>(it.tag)].name;
}

// Without a colon, pass 0 tries file names and pass 1 tag names, so "cust" picks the first tag of
// cust.cdx even when an earlier file has a tag CUST. With a colon both parts must match, in either
// pass.
bool findIndexTag(const Table& t, std::string_view name, IndexTag* it, std::string* err) {
  const std::string want = lower(name);
  std::string fileWant = want, tagWant;
  const size_t colon = want.find(':');
  if (colon != std::string::npos) {
    fileWant = want.substr(0, colon);
    tagWant = want.substr(colon + 1);
  }
  // A file's name (with or without its extension), then a tag's name.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < t.indexes.size(); ++i) {
      const ix::IndexFile& f = *t.indexes[i];
      const std::string fname = lower(f.name);
      const std::string fstem = fname.substr(0, fname.rfind('.'));
      const bool fileMatch = fname == fileWant || fstem == fileWant;
      for (size_t k = 0; k < f.tags.size(); ++k) {
        const std::string tname = lower(f.tags[k].name);
        bool match;
        if (colon != std::string::npos)
          match = fileMatch && tname == tagWant;
        else
          match = pass == 0 ? fileMatch : tname == want;
        if (!match) continue;
        // A match on something damaged ends the search with its message instead of going on to a
        // later match.
        if (!f.damage.empty() || !f.tags[k].damage.empty()) {
          *err = f.damage.empty() ? f.tags[k].damage : f.damage;
          return false;
        }
        *it = {static_cast<int>(i), static_cast<int>(k)};
        return true;
      }
      // A damaged file may hold no tags, in which case the loop above never ran; its damage is
      // reported here.
      if (pass == 0 && fileMatch && !f.damage.empty()) {
        *err = f.damage;
        return false;
      }
    }
  }
  *err = "no index or tag " + std::string(name);
  return false;
}

bool buildIndexOrder(const Table& t, IndexTag it, Order* out, IndexOrderCounts* counts, std::string* err,
                     std::vector<uint32_t>* rows) {
  // The walked order read to its end on this thread and handed over at once.
  Order o;
  if (!startIndexWalk(t, it, nullptr, &o, err)) return false;
  // On damage this returns before out, rows or counts is written, so the caller's values stay as
  // they were.
  if (settleWalk(o, true, err, rows, counts) != WalkState::done) return false;
  *out = std::move(o);
  return true;
}

// Descends the tree to the first entry at or after the key, then steps on until an entry's record
// has a row. If the entries from there are records 2, 3, 1 and rows holds 0 for record 2 and 1 for
// record 3, the result is row 1.
bool seekIndexRow(const Table& t, IndexTag it, const std::vector<uint32_t>& rows, std::string_view typed,
                  int64_t* row, std::string* err) {
  const ix::IndexFile& f = *t.indexes[static_cast<size_t>(it.file)];
  const ix::Tag& tag = f.tags[static_cast<size_t>(it.tag)];
  std::string text(typed);
  // A key of upper-cased text is sought in upper case, whatever is typed.
  if (lower(tag.expression).rfind("upper(", 0) == 0)
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string key;
  if (!ix::soughtKey(tag, text, &key, err)) return false;
  ix::Cursor c;
  ix::Entry e;
  // Emptied here because the last line tells the end of the index from damage by whether err holds
  // text.
  err->clear();
  if (!ix::seek(c, f, it.tag, key, err)) return false;
  // A negative limit is raised to 0 first, as the cast would otherwise make it a huge unsigned
  // number.
  const auto limit = static_cast<uint32_t>(std::max<int32_t>(t.recordLimit(), 0));
  while (ix::next(c, &e, err)) {
    // A record the order leaves out (a filter keeps it out) is passed over.
    if (e.record < 1 || e.record > limit || e.record >= rows.size() || rows[e.record] == 0) continue;
    // The order lists the index's entries first and in its order, so the row is
    // the first one of this record.
    *row = rows[e.record];
    return true;
  }
  *row = 0;
  // Running off the end is a success with row 0; a message left by next makes it a failure.
  return err->empty();
}

}  // namespace table
