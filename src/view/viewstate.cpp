/*
 * Keeps the single viewer record of the run and hands out references to its two parts, so callers
 * share one state. The text setters build the match forms from `regex` and `ignoreCase` as they
 * stand at the call, so those flags must be set first.
 */
#include "view/viewstate.h"

#include "platform/casefold.h"
#include "state/state.h"

namespace view {
namespace {

// The viewer of the run.
struct Viewer {
  ViewState view;          // what it shows
  SearchSettings search;   // what the next search looks for
};

Viewer V;

}  // namespace

ViewState& viewState() { return V.view; }
SearchSettings& searchSettings() { return V.search; }

void resetAll() {
  // Assigned in place, so references already handed out stay valid and see the start values.
  V = Viewer{};
  state::resetAll();
  codepage::resetCaseFold();
}

void setSearchText1(std::string_view s) {
  SearchSettings& t = V.search;
  if (t.regex) {
    t.text1 = t.pattern1 = std::string(s.substr(0, maxSearchRegex));
    return;
  }
  t.text1 = codepage::upperText(s.substr(0, maxSearchText), t.ignoreCase);
  t.pattern1 = codepage::foldText(t.text1, t.ignoreCase);
}

void setSearchText2(std::string_view s) {
  SearchSettings& t = V.search;
  if (t.regex) {
    t.text2 = t.pattern2 = std::string(s.substr(0, maxSearchRegex));
    return;
  }
  t.text2 = codepage::upperText(s.substr(0, maxSearchText), t.ignoreCase);
  t.pattern2 = codepage::foldText(t.text2, t.ignoreCase);
}

void moveLoneText2() {
  SearchSettings& s = V.search;
  // With both patterns set nothing moves, so a text 1 is not overwritten.
  if (s.pattern2.empty() || !s.pattern1.empty()) return;
  s.text1 = s.text2;
  s.pattern1 = s.pattern2;
  s.text2.clear();
  s.pattern2.clear();
}

// The setters leave hit1Length alone, so it can outlast a cleared text; the empty pattern decides.
size_t hit1Bytes(const SearchSettings& s) { return s.pattern1.empty() ? 0 : static_cast<size_t>(s.hit1Length); }

size_t hit2Bytes(const SearchSettings& s) { return s.pattern2.empty() ? 0 : static_cast<size_t>(s.hit2Length); }

}  // namespace view
