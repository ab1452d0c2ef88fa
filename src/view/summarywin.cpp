/*
 * Lets the user pick a field, summarises it under the job bar and shows the result as text lines
 * in a scrolling popup. The work runs in a fixed order: choice, job, end of the bar, check of the
 * outcome, then the window. Building the lines is kept apart from showing them, so
 * summaryWindowLines needs only a table and a finished summary and touches no screen.
 */
#include "view/summarywin.h"

#include <algorithm>
#include <cstdio>

#include "platform/console.h"
#include "platform/files.h"
#include "state/state.h"
#include "table/values.h"
#include "tui/layout.h"
#include "tui/msgbox.h"
#include "tui/popup.h"
#include "tui/screen.h"
#include "view/arranging.h"
#include "view/help.h"
#include "view/jobbar.h"
#include "view/orderlist.h"
#include "view/viewstate.h"

namespace view {
namespace {

// This module keeps no state.

std::string share(int64_t count, int64_t rows) {
  // One decimal, padded to five characters before the sign: 1 of 8 rows gives " 12.5%". Zero rows
  // give "  0.0%" instead of a division by zero.
  char text[32];
  std::snprintf(text, sizeof text, "%5.1f%%",
                rows > 0 ? 100.0 * static_cast<double>(count) / static_cast<double>(rows) : 0.0);
  return text;
}

// Right-aligns `n`: 42 in width 10 gets eight blanks before it. A longer number is kept whole and
// pushes the columns after it to the right.
std::string padded(int64_t n, int width) {
  std::string s = std::to_string(n);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
  return s;
}

// Shows `lines` in the active window: Up, Down, PgUp, PgDn, Home and End
// scroll them when they do not fit; any other key closes.
void showLines(const std::vector<std::string>& lines) {
  const uint8_t attr = state::colours().dialogAttr;
  size_t top = 0;
  for (;;) {
    // The window's size is read each time round: a resize has laid it out again.
    const console::WindowBounds& w = console::windowBounds();
    const int rows = std::max(1, w.bottom - w.top + 1);
    // The last line may not rise above the window's bottom: 25 lines in 20 rows give a maxTop of
    // 5. It is 0 when everything fits.
    const size_t maxTop = lines.size() > static_cast<size_t>(rows) ? lines.size() - static_cast<size_t>(rows) : 0;
    // A resize may have made the window taller and maxTop smaller, so the old position is limited
    // again before drawing.
    top = std::min(top, maxTop);
    console::clearWindow();
    for (int r = 0; r < rows && top + static_cast<size_t>(r) < lines.size(); ++r)
      tui::writeDataAt(1, r + 1, lines[top + static_cast<size_t>(r)], attr);  // values from the table
    const int key = console::readKey();
    if (key == console::keyResize) continue;
    // A page is one row less than the window, so one line stays in sight as context, but at least
    // 1 so that a one-row window still moves.
    if (!scrollLines(key, top, maxTop, static_cast<size_t>(std::max(rows - 1, 1)))) break;
  }
}

}  // namespace

std::vector<std::string> summaryWindowLines(const table::Table& tb, const table::Summary& s) {
  // The type word can end in blanks, which would otherwise stand before the closing bracket.
  std::string word = values::typeWord(tb.field(s.field).fieldType, tb.tableInfo().version);
  while (!word.empty() && word.back() == ' ') word.pop_back();
  std::vector<std::string> out;
  out.push_back(" Field     " + tb.field(s.field).fieldName + " (" + word + ")");
  out.push_back(" Rows      " + std::to_string(s.rows));
  out.push_back(" Blanks    " + std::to_string(s.blanks));
  out.push_back(" Distinct  " + std::string(s.distinctExact ? "" : "at least ") + std::to_string(s.distinct));
  if (s.hasRange) {
    out.push_back(" Min       " + s.min);
    out.push_back(" Max       " + s.max);
    if (s.kind == table::ValueKind::number) {
      out.push_back(" Sum       " + table::numberText(s.sum));
      out.push_back(" Mean      " + table::numberText(s.mean));
    }
  }
  if (!s.top.empty()) {
    out.push_back("");
    out.push_back("      Count   Share  Most frequent" + std::string(s.distinctExact ? "" : " (of the values kept)"));
    // Shares are taken of s.rows, the figure on the Rows line, so they need not add up to 100%
    // when further values exist.
    for (const table::ValueCount& v : s.top)
      out.push_back(" " + padded(v.count, 10) + "  " + share(v.count, s.rows) + "  " + v.value);
  }
  return out;
}

void summaryDialog(const table::Table& tb) {
  const std::vector<OrderChoice> fields = fieldChoices(tb);
  if (fields.empty()) {
    tui::messageBox(" No field of this table can be summarised ", "Summary");
    return;
  }
  const int chosen = chooseOrder(fields, 0, "Summary of");
  if (chosen < 0) return;
  const int f = fields[static_cast<size_t>(chosen)].field;
  const std::vector<uint32_t>* shown = filterRows();
  table::RowSet rows = table::allRows(tb);
  // A null list means no filter: all rows are summarised, and the bar's total below is the record
  // limit instead of the list's size.
  rows.list = shown;
  JobBar bar;
  startBar(bar, "Summary");
  barPhase(bar, shown ? static_cast<int64_t>(shown->size()) : tb.recordLimit(), 0, 1);
  const table::SummaryOutcome o = table::summarize(tb, f, rows, false, viewerWorkers(), &bar.progress);
  // The bar is closed before the outcome is looked at, so that it is gone on every path, be it
  // error, stop or window.
  endBar(bar);
  if (o.job.status == table::JobStatus::failed) files::fatalError(tb.path, o.job.error);
  // A stop request discards the result even when the job still reports done.
  if (o.job.status != table::JobStatus::done || bar.progress.stop) return;
  const std::vector<std::string> lines = summaryWindowLines(tb, o.summary);
  const uint8_t attr = state::colours().dialogAttr;
  // The frame takes a row above and below the lines: 10 lines give a bottom of 13. From 20 lines
  // on it stays at 23 and showLines scrolls the rest.
  const int bottom = std::min(23, 3 + static_cast<int>(lines.size()));
  tui::openPlacedPopup(tui::Rect{6, 2, 75, bottom}, shown ? "Summary of the rows shown" : "Summary", attr, attr);
  showLines(lines);
  tui::closePopup();
}

}  // namespace view
