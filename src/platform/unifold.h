// The case-blind form of UTF-8 text: every character folded by Unicode's
// simple case folding (one character for one, from utf8proc's tables, every
// script alike), then brought to its capital where that capital folds back the
// same, so that the form reads as today's upper-case search texts do ("lomé" is
// "LOMÉ", "ηελλο" is "ΗΕΛΛΟ", ς and σ are Σ, ǅ and ǆ are Ǆ). Characters below
// 0x80 keep the byte rule of every code page (b AND 0xDF), and a character that
// folds into them follows it too: the Kelvin sign K is "K", ſ is "S".
//
// Text is read as units: a valid UTF-8 sequence is one code point; a byte that
// starts none (a stray continuation byte, a cut, overlong or out-of-range
// sequence) is a unit of its own that folds to itself. Folding never joins or
// splits units, so the units of folded text are the folds of the text's units,
// in order; byte lengths may differ (K is 3 bytes, K 1; ẞ is 3, ß 2).
//
// The tables are built from utf8proc on first use (a few milliseconds), once
// per process and safely from any thread; after that every call only reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace unifold {

// The unit value of a stray byte b is strayByte | b: never a code point.
constexpr uint32_t strayByte = 0x80000000u;

// The most units one fold gathers (Θ θ ϑ ϴ; ι Ι ͅ ι; K k K).
constexpr size_t maxMembers = 8;

// One unit and its bytes.
struct Unit {
  uint32_t value;   // the code point, or strayByte | the byte
  uint32_t length;  // its bytes, 1 to 4
};

// The unit that starts at text[0], of `available` bytes there.
// REQUIRES: available >= 1. Reads at most min(available, 4) bytes.
inline Unit decodeUnit(const unsigned char* text, size_t available) {
  const uint32_t b0 = text[0];
  if (b0 < 0x80) return Unit{b0, 1};
  const Unit stray{strayByte | b0, 1};
  auto cont = [&](size_t k) { return k < available && (text[k] & 0xC0) == 0x80; };
  if (b0 < 0xC2) return stray;
  if (b0 < 0xE0) return cont(1) ? Unit{(b0 & 0x1F) << 6 | (text[1] & 0x3Fu), 2} : stray;
  if (b0 < 0xF0) {
    if (!cont(1) || !cont(2)) return stray;
    const uint32_t b1 = text[1];
    if ((b0 == 0xE0 && b1 < 0xA0) || (b0 == 0xED && b1 > 0x9F)) return stray;  // overlong, surrogate
    return Unit{(b0 & 0x0F) << 12 | (b1 & 0x3F) << 6 | (text[2] & 0x3Fu), 3};
  }
  if (b0 > 0xF4 || !cont(1) || !cont(2) || !cont(3)) return stray;
  const uint32_t b1 = text[1];
  if ((b0 == 0xF0 && b1 < 0x90) || (b0 == 0xF4 && b1 > 0x8F)) return stray;  // overlong, past U+10FFFF
  return Unit{(b0 & 0x07) << 18 | (b1 & 0x3F) << 12 | (text[2] & 0x3Fu) << 6 | (text[3] & 0x3Fu), 4};
}

// The bytes unit u takes in UTF-8 (a stray byte 1).
inline size_t unitLength(uint32_t u) {
  return u < 0x80 || u >= strayByte ? 1 : u < 0x800 ? 2 : u < 0x10000 ? 3 : 4;
}

// Writes the bytes of unit u (a code point or a stray byte) at out; returns
// how many (unitLength).
size_t encodeUnit(uint32_t u, unsigned char* out);

// The folds of every code point: a table of 256-code-point blocks.
struct FoldTable {
  const uint16_t* blockOf;  // per 256 code points from 0: its block in `deltas`
  const int32_t* deltas;    // blocks of 256: fold minus code point
  const bool* foldedInto;   // per byte below 0x80: a code point from U+0080 up folds to it (K, S)
};

// The table, built on first use.
const FoldTable& foldTable();

// The fold of unit u under table `t` (a stray byte is itself).
inline uint32_t foldUnit(const FoldTable& t, uint32_t u) {
  if (u >= 0x110000) return u;
  return u + static_cast<uint32_t>(t.deltas[size_t{t.blockOf[u >> 8]} * 256 + (u & 0xFF)]);
}

// The same with the table looked up.
uint32_t foldUnit(uint32_t u);

// The units whose fold is u, u itself first, written to out (at most
// maxMembers); returns how many. 0 when u is not its own fold: no text's
// fold holds it.
size_t foldMembers(uint32_t u, uint32_t* out);

// The match form of UTF-8 text: every unit folded.
std::string foldUtf8(std::string_view s);

// The shown form of UTF-8 text: a-z as A-Z and every other byte below 0x80 as
// it is; a character from U+0080 up as its fold when that takes as many bytes,
// else itself; stray bytes as they are. Its length is the text's, and its fold
// is the text's fold.
std::string upperUtf8(std::string_view s);

}  // namespace unifold
