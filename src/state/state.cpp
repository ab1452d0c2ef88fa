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

void resetAll() { S = State{}; }

std::string upperText(std::string_view s) {
  std::string out(s);
  if (S.search.ignoreCase)
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

std::string foldText(std::string_view s) {
  std::string out(s);
  if (S.search.ignoreCase)
    for (char& c : out) c = static_cast<char>(static_cast<unsigned char>(c) & 0xDF);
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
