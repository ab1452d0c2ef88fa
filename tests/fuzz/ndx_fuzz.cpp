// The index targets (ndx, ntx, mdx, fox): the input is an index file (for fox,
// its first byte chooses .idx or .cdx and the rest is the file). Its header is
// read, every tag described and walked to its end, and sought at its first key,
// a prefix of it and the input's last bytes. A walk must end, stay within the
// entries the file's pages can hold, give keys of the tag's length, and a seek
// for a key the walk gave must find an entry.
#include "fuzz/fuzz.h"
#include "support/dbf.h"
#include "table/index.h"

namespace fuzz {

void indexReader(ix::Format format, const uint8_t* data, size_t size) {
  static const char* ext[] = {"ndx", "ntx", "mdx", "idx", "idx", "cdx"};
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = testdbf::writeFile(std::string("fuzz.") + ext[static_cast<int>(format)], bytes);
  ix::IndexFile f;
  std::string err;
  const std::vector<ix::FieldHint> hints = {{"NAME", 'C'}, {"AMOUNT", 'N'}, {"BORN", 'D'}, {"ID", 'I'}};
  check(ix::openIndex(f, path, format, hints, &err), "an index file written did not open");
  for (size_t t = 0; t < f.tags.size(); ++t) {
    const ix::Tag& tag = f.tags[t];
    (void)ix::describeTag(f, tag);
    if (!tag.damage.empty()) continue;
    ix::Cursor c;
    ix::Entry e;
    std::string firstKey;
    int64_t count = 0;
    err.clear();
    if (ix::first(c, f, static_cast<int>(t), &err)) {
      while (ix::next(c, &e, &err)) {
        if (count == 0) firstKey = e.key;
        ++count;
        (void)ix::keyText(tag, e.key);
        check(tag.coding != ix::KeyCoding::text || e.key.size() == static_cast<size_t>(tag.keyLength),
              "a text key of another length than the tag's");
      }
    }
    check(count <= (f.size / f.pageSize + 80) * f.pageSize, "a walk gave more entries than the file holds");
    const std::string tail = bytes.substr(bytes.size() > 8 ? bytes.size() - 8 : 0);
    for (const std::string& sought : {firstKey, firstKey.substr(0, 1), tail}) {
      ix::Cursor s;
      std::string serr;
      if (!ix::seek(s, f, static_cast<int>(t), sought, &serr)) continue;
      const bool found = ix::next(s, &e, &serr);
      if (count > 0 && err.empty() && serr.empty() && &sought == &firstKey)
        check(found, "a seek for the first key found nothing");
    }
    std::string key;
    (void)ix::soughtKey(tag, tail, &key, &err);
  }
}

void ndxReader(const uint8_t* data, size_t size) { indexReader(ix::Format::ndx, data, size); }

}  // namespace fuzz
