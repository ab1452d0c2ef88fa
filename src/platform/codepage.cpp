#include "platform/codepage.h"

#include <iconv.h>

#include <cerrno>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace codepage {
namespace {

// Code page 437 as the PC shows it: the control range as the pictures of the
// video adapter's character set, byte 0 as a blank.
constexpr std::array<char32_t, 256> cp437 = {
    // 0x00
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    // 0x10
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    // 0x20
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    // 0x30
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    // 0x40
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    // 0x50
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    // 0x60
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    // 0x70
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    // 0x80
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    // 0x90
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    // 0xA0
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    // 0xB0
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    // 0xC0
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    // 0xD0
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    // 0xF0
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// One entry of the way back from a glyph to its byte.
struct Reverse {
  char32_t cp;   // the glyph
  uint8_t byte;  // the byte that shows it
};

// Builds the sorted glyph-to-byte table. Bytes are taken in the order given;
// the first byte to show a glyph keeps it.
std::vector<Reverse> buildReverse(const std::array<char32_t, 256>& glyphs,
                                  const std::vector<uint8_t>& order) {
  std::vector<Reverse> out;
  out.reserve(order.size());
  for (uint8_t b : order) out.push_back(Reverse{glyphs[b], b});
  std::stable_sort(out.begin(), out.end(),
                   [](const Reverse& a, const Reverse& b) { return a.cp < b.cp; });
  out.erase(std::unique(out.begin(), out.end(),
                        [](const Reverse& a, const Reverse& b) { return a.cp == b.cp; }),
            out.end());
  return out;
}

// The reverse table's order: printable ASCII, then the bytes the page itself
// defines, then those that borrow a code page 437 glyph. Byte 0 (a blank like
// 0x20) is never the answer.
// A multi-byte page borrows no glyph: a byte it does not define alone is part of
// its sequences.
std::vector<Reverse> reverseFor(const std::array<char32_t, 256>& glyphs,
                                const std::array<bool, 256>& own, bool borrow = true) {
  std::vector<uint8_t> order;
  for (int b = 0x20; b < 0x7F; ++b) order.push_back(static_cast<uint8_t>(b));
  for (int b = 0x80; b < 0x100; ++b)
    if (own[b]) order.push_back(static_cast<uint8_t>(b));
  for (int b = 1; b < 0x100 && borrow; ++b)
    if (!own[b] && (b < 0x20 || b >= 0x7F)) order.push_back(static_cast<uint8_t>(b));
  return buildReverse(glyphs, order);
}

// Which bytes code page 437 defines itself: all but the control range.
std::array<bool, 256> own437() {
  std::array<bool, 256> own{};
  for (int b = 0x80; b < 0x100; ++b) own[b] = true;
  return own;
}

// One entry of the way back from a character to the two bytes of a double-byte page.
struct PairReverse {
  char32_t cp;    // the character
  uint16_t pair;  // lead byte * 256 + trail byte
};

}  // namespace

// How the active code page writes its characters.
enum class Kind {
  singleByte,  // one byte, one character
  utf8,        // UTF-8
  doubleByte,  // a lead byte and a trail byte, or one byte (932, 936, 949, 950)
};

// A code page: how its bytes show and how characters get back to them.
struct CodePage {
  std::string name = "437";                  // name as chosen ("437", "8859-2", "utf-8", ...)
  Kind kind = Kind::singleByte;              // how characters are written
  std::array<char32_t, 256> glyphs = cp437;  // glyph of each byte standing alone
  std::array<bool, 256> own = own437();      // bytes the page defines itself
  std::vector<Reverse> reverse = reverseFor(cp437, own437());  // glyph -> byte, sorted by glyph
  std::array<bool, 256> lead{};              // double-byte pages: bytes that start a pair
  std::vector<char32_t> pairs;               // double-byte pages: (lead - 0x80) * 256 + trail -> character, 0 for none
  std::vector<PairReverse> pairReverse;      // double-byte pages: character -> pair, sorted by character
  std::string iconvName;                     // iconv's name for it ("" for 437 and UTF-8)
};

namespace {

// The active code page: replaced whole by select, so that a page a caller holds
// (activePage) stays as it was.
std::shared_ptr<const CodePage> P = std::make_shared<const CodePage>();

// Pages are made from iconv one at a time, on any thread (iconv's loading of
// its modules is not seen by the thread checker), and each once: a page is made
// the same way every time, so the ones made are kept by name for the process.
std::mutex iconvLock;              // held while iconv converts and while `madePages` is used
std::vector<Page> madePages;       // every page makePage has made

// iconv's name for a page of pageNames() other than 437 and UTF-8; "" for any
// other name.
std::string iconvName(std::string_view name) {
  if (name == "437" || name == "utf-8" || !isPageName(name)) return {};
  return (name.substr(0, 5) == "8859-" ? "ISO-" : "CP") + std::string(name);
}

bool isDoubleBytePage(std::string_view name) {
  return name == "932" || name == "936" || name == "949" || name == "950";
}

// A code point iconv gave that must not reach the screen as it is: C0 and C1
// controls, DEL, and the invisible format marks that steer a terminal's text
// direction or joining (8859-8 has two).
bool isControl(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || (cp >= 0x200B && cp <= 0x200F) ||
         (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF;
}

// What converting a few bytes gave.
enum class Converted { one, none, incomplete };

// Converts `n` bytes with cd into exactly one character `cp`: one; none when iconv
// has no single character for them; incomplete when they only begin one.
Converted convertBytes(iconv_t cd, const unsigned char* bytes, size_t n, char32_t& cp) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  char in[4];
  std::memcpy(in, bytes, n);
  unsigned char out[16];
  char* inp = in;
  char* outp = reinterpret_cast<char*>(out);
  size_t inLeft = n, outLeft = sizeof out;
  if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1))
    return errno == EINVAL ? Converted::incomplete : Converted::none;
  if (inLeft != 0 || sizeof out - outLeft != 4) return Converted::none;
  cp = static_cast<char32_t>(out[0]) | static_cast<char32_t>(out[1]) << 8 |
       static_cast<char32_t>(out[2]) << 16 | static_cast<char32_t>(out[3]) << 24;
  return Converted::one;
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 character at text[pos]. On success sets cp and returns its
// length; returns 0 for a byte that starts no valid character (overlong forms,
// surrogates and values past U+10FFFF are invalid).
size_t decodeUtf8(std::string_view text, size_t pos, char32_t& cp) {
  const unsigned char lead = static_cast<unsigned char>(text[pos]);
  size_t length;
  char32_t value, least;
  if (lead < 0x80) {
    cp = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (pos + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[pos + i]);
    if ((c & 0xC0) != 0x80) return 0;
    value = value << 6 | (c & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  cp = value;
  return length;
}

// The byte of `page` whose glyph is `cp`, or -1 (byteFor in that page).
int byteIn(const CodePage& page, char32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return static_cast<int>(cp);
  auto it = std::lower_bound(page.reverse.begin(), page.reverse.end(), cp,
                             [](const Reverse& r, char32_t v) { return r.cp < v; });
  if (it == page.reverse.end() || it->cp != cp) return -1;
  return it->byte;
}

// Appends the bytes of a character of outside text (typed, named or on the
// command line) in code page `page`: ASCII, controls included, is itself;
// everything else goes by glyph. False when the page has no bytes for it.
bool encode(const CodePage& page, char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
    return true;
  }
  if (page.kind == Kind::utf8) {
    appendUtf8(out, cp);
    return true;
  }
  const int b = byteIn(page, cp);
  if (b >= 0) {
    out += static_cast<char>(b);
    return true;
  }
  auto it = std::lower_bound(page.pairReverse.begin(), page.pairReverse.end(), cp,
                             [](const PairReverse& r, char32_t v) { return r.cp < v; });
  if (it == page.pairReverse.end() || it->cp != cp) return false;
  out += static_cast<char>(it->pair >> 8);
  out += static_cast<char>(it->pair & 0xFF);
  return true;
}

// The canonical name of a code page name as the command line may spell it:
// "utf-8", "utf8" and "65001" (any case) are "utf-8"; every other name is itself.
std::string canonical(std::string_view name) {
  std::string lower;
  for (char c : name) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  if (lower == "utf-8" || lower == "utf8" || lower == "65001") return "utf-8";
  return std::string(name);
}

// Fills the glyphs of a single- or double-byte page from iconv. Returns false
// when iconv cannot convert it.
bool buildFromIconv(CodePage& page, const std::string& iname) {
  const std::lock_guard<std::mutex> hold(iconvLock);
  iconv_t cd = iconv_open("UTF-32LE", iname.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  const int first = iname.rfind("ISO-", 0) == 0 ? 0xA0 : 0x80;  // ISO parts keep their C1 range
  const bool pairs = page.kind == Kind::doubleByte;
  if (pairs) page.pairs.assign(128 * 256, 0);
  for (int b = first; b < 0x100; ++b) {
    const unsigned char one[1] = {static_cast<unsigned char>(b)};
    char32_t cp = 0;
    const Converted c = convertBytes(cd, one, 1, cp);
    if (c == Converted::one && !isControl(cp)) {
      page.glyphs[b] = cp;
      page.own[b] = true;
    } else if (c == Converted::incomplete && pairs) {
      page.lead[b] = true;
      for (int t = 0x40; t < 0x100; ++t) {
        const unsigned char two[2] = {static_cast<unsigned char>(b), static_cast<unsigned char>(t)};
        if (convertBytes(cd, two, 2, cp) == Converted::one && !isControl(cp)) {
          page.pairs[static_cast<size_t>(b - 0x80) * 256 + t] = cp;
          page.pairReverse.push_back(PairReverse{cp, static_cast<uint16_t>(b << 8 | t)});
        }
      }
    }  // else undefined here: the 437 glyph stays
  }
  iconv_close(cd);
  std::stable_sort(page.pairReverse.begin(), page.pairReverse.end(),
                   [](const PairReverse& a, const PairReverse& b) { return a.cp < b.cp; });
  return true;
}

}  // namespace

namespace {
bool buildPage(std::string_view requested, const std::string& name, CodePage& page, std::string& error);
}  // namespace

bool makePage(std::string_view requested, Page& made, std::string& error) {
  const std::string name = canonical(requested);
  if (name == P->name) {  // in force already: built the same way every time
    made = P;
    return true;
  }
  {
    const std::lock_guard<std::mutex> hold(iconvLock);
    for (const Page& p : madePages)
      if (p->name == name) {
        made = p;
        return true;
      }
  }
  auto page = std::make_shared<CodePage>();
  if (!buildPage(requested, name, *page, error)) return false;
  made = std::move(page);
  const std::lock_guard<std::mutex> hold(iconvLock);
  madePages.push_back(made);
  return true;
}

bool select(std::string_view requested, std::string& error) {
  Page page;
  if (!makePage(requested, page, error)) return false;
  P = std::move(page);
  return true;
}

Page activePage() { return P; }

namespace {

bool buildPage(std::string_view requested, const std::string& name, CodePage& page, std::string& error) {
  page.name = name;
  if (name == "utf-8") {
    page.kind = Kind::utf8;
    page.own = std::array<bool, 256>{};
  } else if (name != "437") {
    page.own = std::array<bool, 256>{};
    page.iconvName = iconvName(name);
    if (page.iconvName.empty()) {
      error = "unknown code page '" + std::string(requested) + "'";
      return false;
    }
    if (isDoubleBytePage(name)) page.kind = Kind::doubleByte;
    if (!buildFromIconv(page, page.iconvName)) {
      error = "code page " + name + " cannot be converted on this system";
      return false;
    }
  }
  page.reverse = reverseFor(page.glyphs, page.own, page.kind == Kind::singleByte);
  return true;
}

}  // namespace

bool highGlyphsOf(std::string_view requested, std::array<char32_t, 128>& glyphs) {
  const std::string name = canonical(requested);
  if (name == "437") {
    for (int b = 0x80; b < 0x100; ++b) glyphs[b - 0x80] = cp437[b];
    return true;
  }
  if (name == "utf-8" || isDoubleBytePage(name) || iconvName(name).empty()) return false;
  CodePage page;
  page.own = std::array<bool, 256>{};
  if (!buildFromIconv(page, iconvName(name))) return false;
  for (int b = 0x80; b < 0x100; ++b) glyphs[b - 0x80] = page.own[b] ? page.glyphs[b] : 0;
  return true;
}

const std::vector<std::string>& pageNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n = {"437", "737", "850", "852", "857", "860", "861", "862", "863",
                                  "865", "866", "874", "1250", "1251", "1252", "1253", "1254", "1255",
                                  "1256", "1257", "1258"};
    for (int part = 1; part <= 16; ++part)
      if (part != 12) n.push_back("8859-" + std::to_string(part));
    for (const char* p : {"932", "936", "949", "950", "utf-8"}) n.push_back(p);
    return n;
  }();
  return names;
}

bool isPageName(std::string_view name) {
  for (const std::string& n : pageNames())
    if (n == name) return true;
  return false;
}

const std::string& activeName() { return P->name; }

bool multiByte() { return multiByte(*P); }

bool multiByte(const CodePage& page) { return page.kind != Kind::singleByte; }

const std::string& pageName(const CodePage& page) { return page.name; }

char32_t ownGlyph(unsigned char b) { return cp437[b]; }

char32_t glyph(unsigned char b) { return P->glyphs[b]; }

bool isWide(char32_t cp) {
  return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) ||
         (cp >= 0x3041 && cp <= 0x33FF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
         (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xA000 && cp <= 0xA4CF) ||
         (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
         (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
         (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) ||
         (cp >= 0x1F900 && cp <= 0x1F9FF) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

TextChar nextChar(std::string_view text, size_t pos) { return nextChar(*P, text, pos); }

TextChar nextChar(const CodePage& page, std::string_view text, size_t pos) {
  const unsigned char b = static_cast<unsigned char>(text[pos]);
  const TextChar alone{1, page.glyphs[b], 1};
  if (page.kind == Kind::singleByte || b < 0x80) return alone;
  char32_t cp = 0;
  size_t length = 0;
  if (page.kind == Kind::utf8) {
    length = decodeUtf8(text, pos, cp);
    if (length == 0) return alone;
  } else {
    if (!page.lead[b] || pos + 1 >= text.size()) return alone;
    cp = page.pairs[static_cast<size_t>(b - 0x80) * 256 + static_cast<unsigned char>(text[pos + 1])];
    if (cp == 0) return alone;
    length = 2;
  }
  if (isControl(cp)) return alone;
  return TextChar{length, cp, isWide(cp) ? 2 : 1};
}

char32_t upperCase(char32_t c) {
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) ||
      (c >= 0x430 && c <= 0x44F))
    return c - 0x20;
  if (c == 0xFF) return 0x178;
  if (c == 0xB5) return 0x39C;  // micro sign: Greek capital mu
  if (c == 0x131) return 'I';   // dotless i
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x130 || c == 0x138 || c == 0x149 || c == 0x178 || c == 0x17F) return c;
    const bool oddCapitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    return (c & 1) == (oddCapitals ? 0u : 1u) ? c - 1 : c;
  }
  if (c == 0x192) return 0x191;
  if (c == 0x1A1 || c == 0x1B0) return c - 1;
  if (c >= 0x218 && c <= 0x21B) return (c & 1) ? c - 1 : c;
  if (c == 0x3C2) return 0x3A3;  // final sigma
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return c - 0x3F;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x1E00 && c <= 0x1E95) ||
      (c >= 0x1EA0 && c <= 0x1EFF))
    return (c & 1) ? c - 1 : c;
  return c;
}

std::array<uint8_t, 256> upperBytes() { return upperBytes(*P); }

std::array<uint8_t, 256> upperBytes(const CodePage& page) {
  std::array<uint8_t, 256> upper{};
  for (int b = 0; b < 256; ++b) {
    upper[b] = static_cast<uint8_t>(b);
    if (b < 0x80 || page.kind != Kind::singleByte || !page.own[b]) continue;
    const char32_t u = upperCase(page.glyphs[b]);
    if (u == page.glyphs[b]) continue;
    const int t = u < 0x80 ? static_cast<int>(u) : byteIn(page, u);
    if (t >= 0 && (t < 0x80 || page.own[t])) upper[b] = static_cast<uint8_t>(t);
  }
  return upper;
}

int textCells(std::string_view text) {
  int cells = 0;
  for (size_t pos = 0; pos < text.size();) {
    const TextChar c = nextChar(text, pos);
    cells += c.cells;
    pos += c.length;
  }
  return cells;
}

int byteFor(char32_t cp) { return byteIn(*P, cp); }

std::string glyphToUtf8(char32_t cp) {
  std::string out;
  appendUtf8(out, cp);
  return out;
}

std::string toUtf8(std::string_view bytes) { return toUtf8(*P, bytes); }

std::string toUtf8(const CodePage& page, std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t pos = 0; pos < bytes.size();) {
    const TextChar c = nextChar(page, bytes, pos);
    appendUtf8(out, c.glyph);
    pos += c.length;
  }
  return out;
}

bool fromUtf8(std::string_view utf8, std::string& out) { return fromUtf8(*P, utf8, out); }

bool fromUtf8(const CodePage& page, std::string_view utf8, std::string& out) {
  out.clear();
  for (size_t pos = 0; pos < utf8.size();) {
    char32_t cp;
    const size_t length = decodeUtf8(utf8, pos, cp);
    if (length == 0 || !encode(page, cp, out)) return false;
    pos += length;
  }
  return true;
}

bool encodeChar(char32_t cp, std::string& out) {
  out.clear();
  return encode(*P, cp, out);
}

std::string nameToScreen(std::string_view name) { return nameToScreen(*P, name); }

std::string nameToScreen(const CodePage& page, std::string_view name) {
  std::string out;
  for (size_t pos = 0; pos < name.size();) {
    char32_t cp;
    const size_t length = decodeUtf8(name, pos, cp);
    if (length == 0) {
      out += '?';
      ++pos;
      continue;
    }
    if (!encode(page, cp, out)) out += '?';
    pos += length;
  }
  return out;
}

}  // namespace codepage
