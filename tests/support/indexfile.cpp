/*
 * Builds whole index files as byte strings, for the tests to read back. Each builder reserves room
 * for a header, appends the tree's pages to an Image, children before their parent, and fills in
 * the header once the root's offset is known. The B+ tree formats share bplus and supply their own
 * leaf and inner page writers, while ntx builds a B-tree of its own. Keys are laid out in the
 * order given and are not sorted here, so callers pass them in index order, in the bytes storedKey
 * makes. writeIndex picks the builder.
 */
#include "support/indexfile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "table/index_coding.h"

namespace testix {
namespace {

void put16(std::string& s, size_t at, uint32_t v) {
  s[at] = static_cast<char>(v);
  s[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}
// High byte first: 0x400 is stored as 00 00 04 00. The Fox pages use this order for the record
// numbers and page offsets that follow a key, while their other numbers are low byte first.
void put32BE(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
}
// Overwrites as many bytes as the text has, so the image keeps its size as long as the text ends
// inside it; an empty text changes nothing.
void putText(std::string& s, size_t at, const std::string& t) { s.replace(at, t.size(), t); }

// A file being written: pages appended at its end.
struct Image {
  std::string bytes;
  // Appending may move the bytes, so the builders hold on to the returned offset, not to a pointer
  // into the page.
  size_t add(size_t size) {
    const size_t at = bytes.size();
    bytes.append(size, '\0');
    return at;
  }
};

using Chunk = std::vector<Key>;

// Cuts the keys into runs that keep their order and differ in size by at most one: 5 keys in 2
// parts give 3 and 2. No run is empty as long as parts does not exceed the number of keys, which
// bplus relies on when it takes each run's last key.
std::vector<Chunk> split(const Chunk& keys, size_t parts) {
  std::vector<Chunk> out(parts);
  for (size_t i = 0; i < keys.size(); ++i) out[i * parts / keys.size()].push_back(keys[i]);
  return out;
}

// A B+ tree (keys in the leaves, each inner key the last key of its child):
// leaf(keys) and inner(child offsets, their last keys) write a page and give
// its offset.
size_t bplus(const Chunk& keys, size_t per, const std::function<size_t(const Chunk&)>& leaf,
             const std::function<size_t(const std::vector<size_t>&, const Chunk&)>& inner) {
  if (keys.size() <= per) return leaf(keys);
  // The number of leaves needed, rounded up, but at most `per` children: 10 keys at 3 per page
  // give 3 parts of 4, 3 and 3, and the 4 are split again into 2 and 2. `per` must be at least 2,
  // since with 1 the only part would be all the keys again and the recursion would not end.
  const size_t parts = std::min(per, (keys.size() + per - 1) / per);
  std::vector<size_t> children;
  Chunk last;
  for (const Chunk& c : split(keys, parts)) {
    children.push_back(bplus(c, per, leaf, inner));
    last.push_back(c.back());
  }
  return inner(children, last);
}

// Fox compact leaf of `keys` into a 512-byte page at `at`.
void compactLeaf(std::string& s, size_t at, const Chunk& keys, int keyLength, char fill) {
  const size_t kl = static_cast<size_t>(keyLength);
  // The smallest width that can count from 0 to the key length, as a whole key may be duplicate or
  // trailing. For a 10-byte key this is 4 bits; an entry then takes (24 + 8 + 7) / 8 = 4 bytes,
  // which leaves 24 bits for the record number.
  unsigned kbits = 1;
  while ((1u << kbits) <= kl) ++kbits;
  unsigned bytes = (24 + 2 * kbits + 7) / 8;
  const unsigned recordBits = 8 * bytes - 2 * kbits;
  s[at + 12 + 2] = 0;
  put32(s, at + 14, (1u << recordBits) - 1);
  s[at + 18] = static_cast<char>((1u << kbits) - 1);
  s[at + 19] = static_cast<char>((1u << kbits) - 1);
  s[at + 20] = static_cast<char>(recordBits);
  s[at + 21] = static_cast<char>(kbits);
  s[at + 22] = static_cast<char>(kbits);
  s[at + 23] = static_cast<char>(bytes);
  // Key text is packed downwards from the end of the page while the entries grow upwards from byte
  // 24.
  size_t keyEnd = 512;
  std::string previous;
  for (size_t i = 0; i < keys.size(); ++i) {
    const std::string& k = keys[i].bytes;
    // Trailing fill is counted first and the shared prefix stops before it, so no byte is counted
    // twice. "SMITH" after "SMALL", both padded to 10, has trail 5 and dup 2, and stores only
    // "ITH".
    size_t trail = 0;
    while (trail < kl && k[kl - 1 - trail] == fill) ++trail;
    size_t dup = 0;
    while (i > 0 && dup < kl - trail && previous[dup] == k[dup]) ++dup;
    const size_t stored = kl - dup - trail;
    keyEnd -= stored;
    if (keyEnd < 24 + (i + 1) * bytes) {
      std::fprintf(stderr, "testix: a compact leaf overflows\n");
      std::abort();
    }
    s.replace(at + keyEnd, stored, k.substr(dup, stored));
    // Record number in the low bits, then dup, then trail: with 24 record bits, record 7, dup 2
    // and trail 5 give 0x52000007. A record number wider than its bits would spill into dup.
    const uint64_t v = keys[i].record | uint64_t{dup} << recordBits | uint64_t{trail} << (recordBits + kbits);
    for (unsigned b = 0; b < bytes; ++b) s[at + 24 + i * bytes + b] = static_cast<char>(v >> (8 * b));
    previous = k;
  }
  // The free bytes left between the entries and the key text; 488 for a leaf without keys.
  put16(s, at + 12, static_cast<uint32_t>(keyEnd - 24 - keys.size() * bytes));
}

// A Fox tag (plain or compact) with its header at `header`; pages appended.
void foxTag(Image& img, size_t header, const TagSpec& t, bool compact, size_t per) {
  std::string& s = img.bytes;
  const size_t kl = static_cast<size_t>(t.keyLength);
  // The byte that compactLeaf trims from the end of keys; it has to be the one the keys are padded
  // with.
  const char fill = t.type == 'C' ? ' ' : '\0';
  std::vector<size_t> pages;
  auto leaf = [&](const Chunk& keys) {
    const size_t at = img.add(512);
    put16(s, at, 2);
    put16(s, at + 2, static_cast<uint32_t>(keys.size()));
    put32(s, at + 4, 0xFFFFFFFF);
    put32(s, at + 8, 0xFFFFFFFF);
    if (compact) {
      compactLeaf(s, at, keys, t.keyLength, fill);
    } else {
      for (size_t i = 0; i < keys.size(); ++i) {
        putText(s, at + 12 + i * (kl + 4), keys[i].bytes);
        put32BE(s, at + 12 + i * (kl + 4) + kl, keys[i].record);
      }
    }
    pages.push_back(at);
    return at;
  };
  auto inner = [&](const std::vector<size_t>& children, const Chunk& last) {
    const size_t at = img.add(512);
    put16(s, at, 0);
    put16(s, at + 2, static_cast<uint32_t>(children.size()));
    // An inner entry is the key and the child's offset; the compact form puts the last key's
    // record number between them. The offset is thus the entry's last four bytes in both.
    const size_t g = kl + (compact ? 8 : 4);
    for (size_t i = 0; i < children.size(); ++i) {
      putText(s, at + 12 + i * g, last[i].bytes);
      if (compact) put32BE(s, at + 12 + i * g + kl, last[i].record);
      put32BE(s, at + 12 + i * g + g - 4, static_cast<uint32_t>(children[i]));
    }
    pages.push_back(at);
    return at;
  };
  const size_t root = bplus(t.keys, per, leaf, inner);
  // Which page is the root is known only after the tree is built, so its bit is added here: a lone
  // leaf goes from 2 to 3, an inner page from 0 to 1.
  s[root] = static_cast<char>(s[root] | 1);
  put32(s, header, static_cast<uint32_t>(root));
  put32(s, header + 4, 0xFFFFFFFF);
  put32(s, header + 8, static_cast<uint32_t>(s.size()));
  put16(s, header + 12, static_cast<uint32_t>(kl));
  // The bits add up: a unique compact tag with a condition gets 1 + 8 + 0x20 = 0x29.
  s[header + 14] = static_cast<char>((t.unique ? 1 : 0) | (t.forCondition.empty() ? 0 : 8) | (compact ? 0x20 : 0));
  if (compact) {
    put16(s, header + 502, t.descending ? 1 : 0);
    putText(s, header + 512, t.expression);
    // The condition follows the expression's terminating NUL, which is already there because the
    // page was zeroed: after "NAME" at 512 it starts at 517, and the length stored at 510 is 5.
    putText(s, header + 512 + t.expression.size() + 1, t.forCondition);
    put16(s, header + 510, static_cast<uint32_t>(t.expression.size() + 1));
  } else {
    // The expression has the 220 bytes up to the condition at 236, its NUL included.
    putText(s, header + 16, t.expression);
    putText(s, header + 236, t.forCondition);
  }
}

std::string ndx(const TagSpec& t, size_t per) {
  Image img;
  img.add(512);
  std::string& s = img.bytes;
  // Child page, record number and key, rounded up to a multiple of 4: a 10-byte key takes 20
  // bytes.
  const size_t g = (static_cast<size_t>(t.keyLength) + 8 + 3) / 4 * 4;
  auto leaf = [&](const Chunk& keys) {
    const size_t at = img.add(512);
    put32(s, at, static_cast<uint32_t>(keys.size()));
    for (size_t i = 0; i < keys.size(); ++i) {
      put32(s, at + 4 + i * g + 4, keys[i].record);
      putText(s, at + 4 + i * g + 8, keys[i].bytes);
    }
    return at;
  };
  auto inner = [&](const std::vector<size_t>& children, const Chunk& last) {
    const size_t at = img.add(512);
    // The last child has no key, as it takes everything above the key before it; the stored count
    // is therefore one less than the children.
    put32(s, at, static_cast<uint32_t>(children.size() - 1));
    for (size_t i = 0; i < children.size(); ++i) {
      // Pages are named by number, not by offset: offset 1536 is page 3.
      put32(s, at + 4 + i * g, static_cast<uint32_t>(children[i] / 512));
      if (i + 1 < children.size()) putText(s, at + 4 + i * g + 8, last[i].bytes);
    }
    return at;
  };
  const size_t root = bplus(t.keys, per, leaf, inner);
  put32(s, 0, static_cast<uint32_t>(root / 512));
  put32(s, 4, static_cast<uint32_t>(s.size() / 512));
  put16(s, 12, static_cast<uint32_t>(t.keyLength));
  // What a page could hold, not `per`: 508 / 20 = 25 keys for 20-byte entries, even when `per`
  // makes the builder put fewer in each.
  put16(s, 14, static_cast<uint32_t>((512 - 4) / g));
  put16(s, 16, t.type == 'C' ? 0 : 1);
  put16(s, 18, static_cast<uint32_t>(g));
  s[23] = t.unique ? 1 : 0;
  putText(s, 24, t.expression);
  return s;
}

std::string ntx(const TagSpec& t, size_t per) {
  Image img;
  img.add(1024);
  std::string& s = img.bytes;
  const size_t kl = static_cast<size_t>(t.keyLength);
  const size_t g = kl + 8;
  // Where the first entry starts in a page: after the key count and per + 1 two-byte entry
  // offsets. For 4 keys per page this is 12.
  const size_t table = 2 + 2 * (per + 1);
  // A B-tree: a page of at most `per` keys, children between them.
  std::function<size_t(const Chunk&)> build = [&](const Chunk& keys) -> size_t {
    std::vector<size_t> children;
    Chunk own;
    if (keys.size() > per) {
      // Here a separator is itself a key and is not repeated in a leaf. 10 keys at 4 per page give
      // 3 parts: 2 separators, and the other 8 shared out as 2, 3 and 3.
      const size_t parts = std::min(per + 1, std::max<size_t>(2, (keys.size() + 1 + per) / (per + 1)));
      // parts - 1 separators, the rest shared by the children
      const size_t rest = keys.size() - (parts - 1);
      size_t from = 0;
      for (size_t p = 0; p < parts; ++p) {
        const size_t n = rest * (p + 1) / parts - rest * p / parts;
        children.push_back(build(Chunk(keys.begin() + static_cast<long>(from), keys.begin() + static_cast<long>(from + n))));
        from += n;
        if (p + 1 < parts) own.push_back(keys[from++]);
      }
    } else {
      own = keys;
    }
    // Added only after the children are built, so the root is the last page of the file.
    const size_t at = img.add(1024);
    put16(s, at, static_cast<uint32_t>(own.size()));
    // Offsets count from the start of the page and are written for unused entries too.
    for (size_t i = 0; i <= per; ++i) put16(s, at + 2 + 2 * i, static_cast<uint32_t>(table + i * g));
    // One entry more than there are keys, since the child to the right of the last key needs a
    // place. Child offsets are in bytes, and 0, where the header lies, stands for no child.
    for (size_t i = 0; i <= own.size(); ++i) {
      const size_t o = at + table + i * g;
      put32(s, o, children.empty() ? 0 : static_cast<uint32_t>(children[i]));
      if (i < own.size()) {
        put32(s, o + 4, own[i].record);
        putText(s, o + 8, own[i].bytes);
      }
    }
    return at;
  };
  const size_t root = build(t.keys);
  put16(s, 0, 6);
  put32(s, 4, static_cast<uint32_t>(root));
  put32(s, 8, static_cast<uint32_t>(s.size()));
  put16(s, 12, static_cast<uint32_t>(g));
  put16(s, 14, static_cast<uint32_t>(kl));
  put16(s, 16, static_cast<uint32_t>(t.decimals));
  // The real limit, unlike in ndx: the entries' place in a page was computed from it.
  put16(s, 18, static_cast<uint32_t>(per));
  put16(s, 20, static_cast<uint32_t>(per / 2));
  putText(s, 22, t.expression);
  s[278] = t.unique ? 1 : 0;
  s[279] = t.descending ? 1 : 0;
  putText(s, 280, t.forCondition);
  putText(s, 536, t.name);
  return s;
}

std::string mdx(const std::vector<TagSpec>& tags, size_t per) {
  Image img;
  img.add(1024);  // header and tag table
  std::string& s = img.bytes;
  s[0] = 2;
  put16(s, 20, 2);
  put16(s, 22, 1024);
  s[24] = 1;
  s[25] = 48;
  s[26] = 32;
  put16(s, 28, static_cast<uint32_t>(tags.size()));
  for (size_t n = 0; n < tags.size(); ++n) {
    const TagSpec& t = tags[n];
    const size_t header = img.add(512);
    // The 1024 bytes reserved above have room for 15 entries; the 15th ends exactly where the
    // first tag's header starts.
    const size_t entry = 544 + 32 * n;
    put32(s, entry, static_cast<uint32_t>(header / 512));
    putText(s, entry + 4, t.name);
    s[entry + 15] = static_cast<char>((t.descending ? 0x08 : 0) | (t.unique ? 0x40 : 0));
    s[entry + 20] = t.type;
    // Record number and key, rounded up to a multiple of 4: 16 bytes for a 10-byte key.
    const size_t g = (static_cast<size_t>(t.keyLength) + 4 + 3) / 4 * 4;
    auto leaf = [&](const Chunk& keys) {
      const size_t at = img.add(1024);
      put32(s, at, static_cast<uint32_t>(keys.size()));
      for (size_t i = 0; i < keys.size(); ++i) {
        put32(s, at + 8 + i * g, keys[i].record);
        putText(s, at + 8 + i * g + 4, keys[i].bytes);
      }
      return at;
    };
    auto inner = [&](const std::vector<size_t>& children, const Chunk& last) {
      const size_t at = img.add(1024);
      put32(s, at, static_cast<uint32_t>(children.size() - 1));
      for (size_t i = 0; i < children.size(); ++i) {
        // Tree pages are 1024 bytes but are numbered in blocks of 512, so neighbouring pages are 2
        // apart.
        put32(s, at + 8 + i * g, static_cast<uint32_t>(children[i] / 512));
        if (i + 1 < children.size()) putText(s, at + 8 + i * g + 4, last[i].bytes);
      }
      return at;
    };
    const size_t root = bplus(t.keys, per, leaf, inner);
    put32(s, header, static_cast<uint32_t>(root / 512));
    s[header + 8] = static_cast<char>((t.descending ? 0x08 : 0) | (t.unique ? 0x40 : 0));
    s[header + 9] = t.type;
    put16(s, header + 12, static_cast<uint32_t>(t.keyLength));
    put16(s, header + 14, static_cast<uint32_t>((1024 - 12) / g));
    put16(s, header + 18, static_cast<uint32_t>(g));
    s[header + 23] = t.unique ? 1 : 0;
    putText(s, header + 24, t.expression);
    putText(s, header + 244, t.forCondition);
  }
  // Set last, when every tag's pages have been added.
  put32(s, 32, static_cast<uint32_t>(s.size() / 512));
  return s;
}

std::string cdx(const std::vector<TagSpec>& tags, size_t per) {
  Image img;
  img.add(1024);  // the directory's header
  std::vector<size_t> headers;
  for (const TagSpec& t : tags) {
    const size_t header = img.add(1024);
    foxTag(img, header, t, true, per);
    headers.push_back(header);
  }
  // The directory is a compact tag of its own: its keys are the tag names, cut or padded to 10
  // bytes, and its record numbers are the offsets of the tags' headers. It is built last because
  // those offsets must be known.
  TagSpec directory;
  directory.keyLength = 10;
  std::vector<size_t> order(tags.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorted through an index list, because the directory's keys must be in order while headers[i]
  // still has to match tags[i].
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return tags[a].name < tags[b].name; });
  for (size_t i : order) {
    std::string name = tags[i].name;
    name.resize(10, ' ');
    directory.keys.push_back({name, static_cast<uint32_t>(headers[i])});
  }
  foxTag(img, 0, directory, true, 64);
  // Must follow foxTag, which sets this byte anew; 0x20 becomes 0x60.
  img.bytes[14] = static_cast<char>(img.bytes[14] | 0x40);
  return img.bytes;
}

}  // namespace

// Text is cut or padded to keyLength in every format. Numbers and dates ignore keyLength except
// for ntx numbers, so a tag's keyLength has to match the size of the bytes returned.
std::string storedKey(ix::Format format, char type, int keyLength, int decimals, const std::string& value) {
  const bool fox = format == ix::Format::idx || format == ix::Format::idxCompact || format == ix::Format::cdx;
  if (type == 'C') {
    std::string s = value;
    s.resize(static_cast<size_t>(keyLength), ' ');
    return s;
  }
  double v = std::strtod(value.c_str(), nullptr);
  if (type == 'D') {
    // A date comes as eight digits. An ntx key keeps them as text; elsewhere "20161026" is split
    // into 2016, 10 and 26 and becomes a day number, then encoded like any other number.
    if (format == ix::Format::ntx) return value;
    v = static_cast<double>(ix::julianDay(std::atoi(value.substr(0, 4).c_str()), std::atoi(value.substr(4, 2).c_str()),
                                          std::atoi(value.substr(6, 2).c_str())));
  }
  if (fox) return ix::sortableDouble(v);
  if (format == ix::Format::ntx) return ix::ntxNumberKey(v, keyLength, decimals);
  if (format == ix::Format::mdx && type == 'N') return ix::bcdBytes(v);
  // Left for this plain double, low byte first: ndx numbers and dates, and mdx keys other than
  // text and type N. 1.0 ends in F0 3F.
  std::string s(8, '\0');
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  for (int i = 0; i < 8; ++i) s[static_cast<size_t>(i)] = static_cast<char>(bits >> (8 * i));
  return s;
}

// Formats with a single tag take the first and ignore the others; at(0) throws when there is none.
std::string writeIndex(ix::Format format, const std::vector<TagSpec>& tags, int perPage) {
  const size_t per = static_cast<size_t>(perPage);
  switch (format) {
    case ix::Format::ndx: return ndx(tags.at(0), per);
    case ix::Format::ntx: return ntx(tags.at(0), per);
    case ix::Format::mdx: return mdx(tags, per);
    case ix::Format::cdx: return cdx(tags, per);
    case ix::Format::idx:
    case ix::Format::idxCompact: {
      Image img;
      const bool compact = format == ix::Format::idxCompact;
      // Room for foxTag's header, which must exist before its first page is added: the compact
      // form writes its expression from byte 512 on, the plain one stays below that.
      img.add(compact ? 1024 : 512);
      foxTag(img, 0, tags.at(0), compact, per);
      return img.bytes;
    }
  }
  return {};
}

}  // namespace testix
