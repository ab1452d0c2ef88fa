#include "state/state.h"

namespace state {
namespace {

// The shared records of the run.
struct State {
  ViewState view;          // what the viewer shows
  SearchSpec search;       // what the next search looks for
  ColourScheme colours;    // attributes chosen at start-up
  ScreenSize screen;       // screen size taken at start-up
  int startupMode = 3;     // text mode found at start
  std::string tablePath;   // table viewed, or the selector's next path
};

State S;

// The fold in force, and the one to start with: the byte rule below 0x80, every
// other byte itself.
CaseFold makeFold(const std::array<uint8_t, 256>& upper, bool utf8) {
  CaseFold f{};
  f.utf8 = utf8;
  // A byte others may fold to: ASCII without bit 5, or a byte that is its own upper case.
  auto target = [&](int t) { return t < 0x80 ? (t & 0x20) == 0 : upper[t] == t; };
  for (int b = 0; b < 256; ++b) {
    f.fold[b] = static_cast<uint8_t>(b);
    if (target(b)) f.members[b][f.memberCount[b]++] = static_cast<uint8_t>(b);
  }
  for (int b = 0; b < 256; ++b) {
    if (target(b)) continue;
    const uint8_t t = b < 0x80 ? static_cast<uint8_t>(b & 0xDF) : upper[b];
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

CaseFold F = makeFold(identity(), false);

}  // namespace

ViewState& view() { return S.view; }
SearchSpec& search() { return S.search; }
ColourScheme& colours() { return S.colours; }
ScreenSize& screen() { return S.screen; }
int startupMode() { return S.startupMode; }
void setStartupMode(int mode) { S.startupMode = mode; }
std::string& tablePath() { return S.tablePath; }

void chooseColourScheme(int mode) {
  // Monochrome with more than 25 rows (263) is as monochrome as 7.
  if (mode == 7 || mode == 2 || mode == 263)
    S.colours = ColourScheme{0x07, 0x70, 0x0F, 0x70};
  else
    S.colours = ColourScheme{0x1E, 0x70, 0x4E, 0x30};
}

void resetAll() {
  S = State{};
  F = makeFold(identity(), false);
}

void setCaseFold(const std::array<uint8_t, 256>& upper, bool utf8) { F = makeFold(upper, utf8); }

const CaseFold& caseFold() { return F; }

std::string upperText(std::string_view s) {
  std::string out(s);
  if (!S.search.ignoreCase) return out;
  const auto* text = reinterpret_cast<const unsigned char*>(s.data());
  for (size_t i = 0; i < out.size(); ++i) {
    const unsigned char c = text[i];
    if (c >= 'a' && c <= 'z')
      out[i] = static_cast<char>(c - 32);
    else if (c >= 0x80)
      out[i] = static_cast<char>(foldAt(F, text, i));
  }
  return out;
}

std::string foldText(std::string_view s) {
  std::string out(s);
  if (!S.search.ignoreCase) return out;
  const auto* text = reinterpret_cast<const unsigned char*>(s.data());
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(foldAt(F, text, i));
  return out;
}

void setSearchText1(std::string_view s) {
  S.search.text1 = upperText(s.substr(0, maxSearchText));
  S.search.pattern1 = foldText(S.search.text1);
}

void setSearchText2(std::string_view s) {
  S.search.text2 = upperText(s.substr(0, maxSearchText));
  S.search.pattern2 = foldText(S.search.text2);
}

void moveLoneText2() {
  SearchSpec& s = S.search;
  if (s.pattern2.empty() || !s.pattern1.empty()) return;
  s.text1 = s.text2;
  s.pattern1 = s.pattern2;
  s.text2.clear();
  s.pattern2.clear();
}

}  // namespace state
