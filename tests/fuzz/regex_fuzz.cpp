// The regex target: any pattern compiled under a code page (437, 1252 or
// UTF-8), case-blind or exact, and matched against any text: nothing may read
// outside the text, a match must lie inside it, and the literal the pattern's
// reading names must be in every text it matches (the scan that picks out
// records for the pattern would pass over that text otherwise); and a pattern
// that joins finds in a text joined after another, each followed by a NUL,
// what it finds in the text alone, or a match that takes a NUL before it.
//
// Input: a flags byte (bit 0 case-blind, bits 1-2 the code page), the pattern's
// length (0 ... 63) and its bytes, then the text; its last byte says where the
// text is cut in two for the joined match.
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/fuzz.h"
#include "platform/casefold.h"
#include "platform/codepage.h"
#include "search/regex.h"
#include "search/scanner.h"

namespace fuzz {

void regexMatching(const uint8_t* data, size_t size) {
  Input in{data, size};
  const uint8_t flags = takeFront(in);
  const bool ignoreCase = flags & 1;
  const char* const pages[] = {"437", "1252", "utf-8", "866"};
  const std::string page = pages[(flags >> 1) & 3];
  const std::string pattern = takeText(in, takeFront(in) % 64);
  const uint8_t cut = takeBack(in);
  const std::string text = takeText(in, std::min<size_t>(in.size, 4096));
  std::string error;
  if (!codepage::select(page, error)) return;
  codepage::setCaseFold(codepage::upperBytes(), page == "utf-8");
  const search::RegexPtr r = search::compileRegex(pattern, ignoreCase, &error);
  if (r == nullptr) {
    check(!error.empty(), "a pattern that does not compile says why");
  } else {
    // The text in an allocation of exactly its size, so a read past it is caught.
    const std::unique_ptr<unsigned char[]> bytes(new unsigned char[std::max<size_t>(text.size(), 1)]);
    std::memcpy(bytes.get(), text.data(), text.size());
    search::RegexMatch m;
    const bool matched = search::matchRegex(*r, bytes.get(), text.size(), m);
    const size_t split = text.empty() ? 0 : cut % (text.size() + 1);
    if (search::regexJoins(*r) && text.find('\0') == std::string::npos) {
      // The second part alone, and after the first with both joined.
      const std::string second = text.substr(split);
      const std::string joined = text.substr(0, split) + '\0' + second + '\0';
      const std::unique_ptr<unsigned char[]> j(new unsigned char[joined.size()]);
      std::memcpy(j.get(), joined.data(), joined.size());
      search::RegexMatch alone, together;
      const bool a = search::matchRegex(*r, j.get() + split + 1, second.size(), alone);
      const bool t = search::matchJoined(*r, j.get(), joined.size(), split + 1, together);
      const size_t valueEnd = split + 1 + second.size();  // the NUL after the second part
      const bool inside = t && together.start + together.length <= valueEnd;
      if (inside) {
        check(a && alone.start + split + 1 == together.start && alone.length == together.length,
              "a joined match inside the text is the text's own");
      } else {
        check(!a || (t && together.start <= alone.start + split + 1), "the text's match is found joined, or one taking a NUL before it");
      }
    }
    if (matched) {
      check(m.start + m.length <= text.size(), "a match lies inside its text");
      const std::string& literal = search::regexLiteral(*r);
      if (!literal.empty() && text.size() <= 65535)
        check(search::findInBlock(bytes.get(), text.size(), 0, literal, text.size(), search::regexLiteralFolded(*r)) !=
                  search::noHit,
              "a text that matches holds the pattern's literal");
    }
  }
  codepage::resetCaseFold();
}

}  // namespace fuzz
