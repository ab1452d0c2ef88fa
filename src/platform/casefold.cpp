/*
 * Builds byte fold tables together with their inverse, and puts texts into shown or match form
 * through them. One builder serves both the process-wide table F and the tables returned by value.
 * The text functions without a fold argument pass F to the overloads that take one, and these hand
 * UTF-8 text to unifold when case is ignored.
 */
#include "platform/casefold.h"

#include "platform/codepage.h"
#include "platform/unifold.h"

namespace codepage {
namespace {

// A fold from each byte's upper-case letter.
CaseFold makeFold(const std::array<uint8_t, 256>& upper, bool utf8) {
  CaseFold f{};
  f.utf8 = utf8;
  // A byte others may fold to: ASCII without bit 5, or a byte that is its own upper case.
  auto target = [&](int t) { return t < 0x80 ? (t & 0x20) == 0 : upper[t] == t; };
  // Targets are entered first, so that each heads its own member list before other bytes join it.
  for (int b = 0; b < 256; ++b) {
    f.fold[b] = static_cast<uint8_t>(b);
    if (target(b)) f.members[b][f.memberCount[b]++] = static_cast<uint8_t>(b);
  }
  for (int b = 0; b < 256; ++b) {
    if (target(b)) continue;
    const uint8_t t = b < 0x80 ? static_cast<uint8_t>(b & 0xDF) : upper[b];
    // ASCII bytes come before the high ones, so 'A' and 'a' already fill two of three slots and
    // leave room for one high byte. For 0x61, t is 0x41: members[0x41] becomes 0x41, 0x61 and
    // memberCount[0x61] stays 0.
    if (target(t) && f.memberCount[t] < 3) {
      f.fold[b] = t;
      f.members[t][f.memberCount[t]++] = static_cast<uint8_t>(b);
    } else {  // stays itself; no byte folds to it
      f.members[b][f.memberCount[b]++] = static_cast<uint8_t>(b);
    }
  }
  return f;
}

std::array<uint8_t, 256> identity() {
  std::array<uint8_t, 256> a{};
  for (int b = 0; b < 256; ++b) a[b] = static_cast<uint8_t>(b);
  return a;
}

CaseFold F = makeFold(identity(), false);  // the fold in force

}  // namespace

void setCaseFold(const std::array<uint8_t, 256>& upper, bool utf8) { F = makeFold(upper, utf8); }

void resetCaseFold() { F = makeFold(identity(), false); }

const CaseFold& caseFold() { return F; }

CaseFold makeCaseFold(const CodePage& page) { return makeFold(upperBytes(page), pageName(page) == "utf-8"); }

std::string upperText(std::string_view s, bool ignoreCase) { return upperText(F, s, ignoreCase); }

std::string upperText(const CaseFold& f, std::string_view s, bool ignoreCase) {
  if (ignoreCase && f.utf8) return unifold::upperUtf8(s);
  std::string out(s);
  if (!ignoreCase) return out;
  const auto* text = reinterpret_cast<const unsigned char*>(s.data());
  for (size_t i = 0; i < out.size(); ++i) {
    const unsigned char c = text[i];
    // Below 0x80 only letters change, since the table would turn '1' (0x31) into 0x11.
    if (c >= 'a' && c <= 'z')
      out[i] = static_cast<char>(c - 32);
    else if (c >= 0x80)
      out[i] = static_cast<char>(foldAt(f, text, i));
  }
  return out;
}

std::string foldText(std::string_view s, bool ignoreCase) { return foldText(F, s, ignoreCase); }

std::string foldText(const CaseFold& f, std::string_view s, bool ignoreCase) {
  if (ignoreCase && f.utf8) return unifold::foldUtf8(s);
  std::string out(s);
  if (!ignoreCase) return out;
  const auto* text = reinterpret_cast<const unsigned char*>(s.data());
  // Digits and punctuation fold too, so the result is for comparing with bytes folded alike, not
  // for display.
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(foldAt(f, text, i));
  return out;
}

}  // namespace codepage
