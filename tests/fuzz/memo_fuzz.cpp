// The memo target: a table and its memo file, both from the input (flags: bit 0
// a .fpt, bits 1-5 the preview's characters and the reading piece, bits 6-7 the
// code page 437, utf-8, 932 or 1252). Every memo
// field of the first records is located, read whole in small pieces and in one
// large one (the two must agree and keep to the memo's limit), previewed, shown
// in the record view, wrapped as the memo window wraps it, shown in the memo
// window scrolled to its end and back, and printed in record form.
#include <vector>

#include "app/startup.h"
#include "fuzz/fuzz.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "print/printjob.h"
#include "state/state.h"
#include "table/header.h"
#include "table/memo.h"
#include "table/table.h"
#include "view/memowin.h"
#include "view/record.h"
#include "view/viewstate.h"
#include "platform/casefold.h"

namespace fuzz {
namespace {

table::Table tb;  // the table under test

// The memo's text read from 0 in pieces of `piece` bytes until one comes short.
std::string readWhole(const memo::Memo& m, size_t piece) {
  std::string text;
  std::vector<unsigned char> buffer(piece);
  for (;;) {
    const size_t got = memo::readMemo(m, static_cast<int64_t>(text.size()), buffer.data(), piece);
    check(got <= piece, "readMemo delivered more than asked");
    text.append(reinterpret_cast<const char*>(buffer.data()), got);
    check(static_cast<int64_t>(text.size()) <= m.limit, "a memo read past its limit");
    if (got < piece) return text;
  }
}

void examine(const memo::Memo& m, uint8_t type, size_t piece, size_t previewChars) {
  check(m.limit <= memo::maxMemoText, "a memo's limit is past the longest text");
  const std::string text = readWhole(m, piece);
  check(text == readWhole(m, 65536), "a memo read in pieces differs from one read whole");
  if (m.status != memo::Status::ok) check(text.empty(), "an unreadable memo delivered text");
  check(memo::memoSize(m) >= 0, "a negative memo size");
  (void)memo::memoCut(m, static_cast<int64_t>(text.size()));
  const std::string preview = memo::memoPreview(m, previewChars);
  check(preview.size() <= 4 * previewChars, "a preview longer than its characters");
  check(preview.find_first_of("\n\t") == std::string::npos, "a preview holds a line end or tab");
  (void)memo::shownValue(m, type, previewChars);

  // Wrapped as the window wraps it: every line moves on and stays inside the text.
  const int width = 1 + static_cast<int>(previewChars % 80);
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t at = 0; at < text.size();) {
    const view::LineBreak b = view::wrapLine(p + at, text.size() - at, width);
    check(b.next >= 1 && b.shown <= b.next && at + b.next <= text.size(), "a wrapped line stands still or runs out");
    at += b.next;
  }
}

// The memo window of record n, scrolled to its end and back, closed with Esc.
void showMemoWindow(int32_t n) {
  using namespace console;
  pushKeys({keyEnd, keyPgUp, keyUp, keyPgDn, keyDown, keyHome, keyEsc});
  if (view::openMemoWindow(tb, n)) {
    (void)view::runMemoWindow();
    checkScreenShowsNoControls();
  }
  view::closeMemoWindow();
  while (queuedKeys() > 0) readKey();  // the keys a refusal's box left
}

}  // namespace

void memoReader(const uint8_t* data, size_t size) {
  const TableAndMemo t = writeTableAndMemo(data, size);
  const size_t piece = 1 + (t.flags >> 1) % 32;
  const size_t previewChars = (t.flags >> 1) & 31;
  const char* pages[] = {"437", "utf-8", "932", "1252"};
  std::string error;
  if (codepage::activeName() != pages[t.flags >> 6])
    check(codepage::select(pages[t.flags >> 6], error), "a code page would not be chosen");
  view::resetAll();
  console::startHeadless(80, 25);
  startup::initScreen(cmdline::Options{});
  table::readTableHeader(tb, t.path);
  if (tb.hasRecords()) {
    startup::beginView(tb);
    const table::TableInfo& info = tb.tableInfo();
    for (int32_t n = 1; n <= std::min(tb.recordLimit(), 4); ++n) {
      table::readPage(tb, n, 1);
      for (int f = 1; f <= info.fieldCount; ++f)
        if (memo::isMemoField(tb.field(f).fieldType, info.version))
          examine(table::memoOfField(tb, f), tb.field(f).fieldType, piece, previewChars);
      view::viewState().browseMode = false;
      view::drawRecordView(tb, n);
      checkScreenShowsNoControls();
      showMemoWindow(n);
      (void)print::formatRecord(tb, n, false, print::printerLineEnd);
    }
  }
  table::closeTable(tb);
  view::resetAll();
}

}  // namespace fuzz
