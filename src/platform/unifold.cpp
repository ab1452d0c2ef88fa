// The case-blind form of UTF-8 text.
//
// The simple fold of a code point comes from utf8proc's full case folding: a
// fold of one code point is the simple fold (Unicode's "C" entries); a fold of
// several ("F", ß to ss) has a simple fold ("S") only where the code point's
// lower case folds in full to the same several (ẞ to ß, ᾈ to ᾀ), and otherwise
// the code point stays itself (ß, İ, ŉ). The Turkic-only entries are not taken:
// I folds to i, İ stays İ. The fold is then brought to its capital (utf8proc's
// upper case) when the capital folds back to it, and below 0x80 the byte rule
// applies. Every unit of a class (all units with one fold) gets the same form,
// and the form is a member of its class, so folding twice is folding once.
//
// The table: for each block of 256 code points the difference to the fold,
// blocks without a fold shared; about 50 blocks of 1 KiB. The members of each
// fold are a sorted list of (fold, unit) for the units that are not their own
// fold, about 1,500.
#include "platform/unifold.h"

#include <utf8proc.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace unifold {
namespace {

constexpr uint32_t codeSpace = 0x110000;

// The simple case fold of code point c.
uint32_t simpleFold(uint32_t c) {
  const utf8proc_property_t* p = utf8proc_get_property(static_cast<utf8proc_int32_t>(c));
  if (p->casefold_seqindex == UINT16_MAX) return c;
  utf8proc_int32_t full[8], lowerFull[8];
  int boundary = 0;
  const auto n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(c), full, 8, UTF8PROC_CASEFOLD, &boundary);
  if (n == 1) return static_cast<uint32_t>(full[0]);
  const auto lower = static_cast<uint32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
  if (n < 1 || n > 8 || lower == c) return c;
  const auto m = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(lower), lowerFull, 8, UTF8PROC_CASEFOLD, &boundary);
  return m == n && std::equal(full, full + n, lowerFull) ? lower : c;
}

// The search form of code point c.
uint32_t formOf(uint32_t c) {
  if (c < 0x80) return c & 0xDF;
  const utf8proc_property_t* p = utf8proc_get_property(static_cast<utf8proc_int32_t>(c));
  if (p->casefold_seqindex == UINT16_MAX && p->uppercase_seqindex == UINT16_MAX) return c;  // no case
  const uint32_t f = simpleFold(c);
  const auto upper = static_cast<uint32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(f)));
  const uint32_t form = simpleFold(upper) == f ? upper : f;
  return form < 0x80 ? form & 0xDF : form;
}

// The tables, built once.
struct Tables {
  std::vector<uint16_t> blockOf;                        // FoldTable::blockOf
  std::vector<int32_t> deltas;                          // FoldTable::deltas
  std::vector<std::pair<uint32_t, uint32_t>> members;   // (fold, unit) of units not their own fold, sorted
  bool foldedInto[0x80] = {};                           // FoldTable::foldedInto
  FoldTable table;                                      // pointers into the three above
};

// Fills `t`, which stays where it is (the table points into it).
void build(Tables& t) {
  t.blockOf.assign(codeSpace / 256, 0);
  t.deltas.assign(256, 0);  // block 0: no fold
  std::vector<int32_t> block(256);
  for (uint32_t b = 0; b < codeSpace / 256; ++b) {
    bool any = false;
    for (uint32_t k = 0; k < 256; ++k) {
      const uint32_t c = b * 256 + k;
      const uint32_t f = c >= 0xD800 && c < 0xE000 ? c : formOf(c);
      block[k] = static_cast<int32_t>(f) - static_cast<int32_t>(c);
      if (f != c) {
        any = true;
        t.members.emplace_back(f, c);
        if (f < 0x80 && c >= 0x80) t.foldedInto[f] = true;
      }
    }
    if (!any) continue;
    // Blocks alike (the byte rule's pattern repeats nowhere else, but be general) share.
    size_t found = t.deltas.size() / 256;
    for (size_t i = 1; i < t.deltas.size() / 256; ++i)
      if (std::equal(block.begin(), block.end(), t.deltas.begin() + static_cast<std::ptrdiff_t>(i * 256))) found = i;
    if (found == t.deltas.size() / 256) t.deltas.insert(t.deltas.end(), block.begin(), block.end());
    t.blockOf[b] = static_cast<uint16_t>(found);
  }
  std::sort(t.members.begin(), t.members.end());
  t.table = FoldTable{t.blockOf.data(), t.deltas.data(), t.foldedInto};
}

const Tables& tables() {
  static Tables t;                             // the tables, one per process
  static const bool built = (build(t), true);  // by the first caller; others wait for it
  (void)built;
  return t;
}

}  // namespace

size_t encodeUnit(uint32_t u, unsigned char* out) {
  if (u >= strayByte) {
    out[0] = static_cast<unsigned char>(u & 0xFF);
    return 1;
  }
  if (u < 0x80) {
    out[0] = static_cast<unsigned char>(u);
    return 1;
  }
  if (u < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | u >> 6);
    out[1] = static_cast<unsigned char>(0x80 | (u & 0x3F));
    return 2;
  }
  if (u < 0x10000) {
    out[0] = static_cast<unsigned char>(0xE0 | u >> 12);
    out[1] = static_cast<unsigned char>(0x80 | (u >> 6 & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (u & 0x3F));
    return 3;
  }
  out[0] = static_cast<unsigned char>(0xF0 | u >> 18);
  out[1] = static_cast<unsigned char>(0x80 | (u >> 12 & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | (u >> 6 & 0x3F));
  out[3] = static_cast<unsigned char>(0x80 | (u & 0x3F));
  return 4;
}

const FoldTable& foldTable() { return tables().table; }

uint32_t foldUnit(uint32_t u) { return foldUnit(foldTable(), u); }

size_t foldMembers(uint32_t u, uint32_t* out) {
  const FoldTable& t = foldTable();
  if (foldUnit(t, u) != u) return 0;
  size_t n = 0;
  out[n++] = u;
  if (u < 0x80 && !t.foldedInto[u]) {  // the byte rule's pair alone
    if ((u & 0x20) == 0 && foldUnit(t, u | 0x20) == u) out[n++] = u | 0x20;
    return n;
  }
  const auto& m = tables().members;
  for (auto it = std::lower_bound(m.begin(), m.end(), std::make_pair(u, uint32_t{0}));
       it != m.end() && it->first == u && n < maxMembers; ++it)
    out[n++] = it->second;
  return n;
}

std::string foldUtf8(std::string_view s) {
  const FoldTable& t = foldTable();
  const auto* text = reinterpret_cast<const unsigned char*>(s.data());
  std::string out;
  out.reserve(s.size());
  unsigned char bytes[4];
  for (size_t i = 0; i < s.size();) {
    const Unit u = decodeUnit(text + i, s.size() - i);
    out.append(reinterpret_cast<const char*>(bytes), encodeUnit(foldUnit(t, u.value), bytes));
    i += u.length;
  }
  return out;
}

std::string upperUtf8(std::string_view s) {
  const FoldTable& t = foldTable();
  const auto* text = reinterpret_cast<const unsigned char*>(s.data());
  std::string out(s);
  for (size_t i = 0; i < s.size();) {
    const Unit u = decodeUnit(text + i, s.size() - i);
    if (u.value >= 'a' && u.value <= 'z') {
      out[i] = static_cast<char>(u.value - 32);
    } else if (u.value >= 0x80 && u.value < strayByte) {
      const uint32_t f = foldUnit(t, u.value);
      if (unitLength(f) == u.length) encodeUnit(f, reinterpret_cast<unsigned char*>(out.data() + i));
    }
    i += u.length;
  }
  return out;
}

}  // namespace unifold
