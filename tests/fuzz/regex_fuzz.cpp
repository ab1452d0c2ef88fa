// The regex target: any pattern compiled under a code page (437, 1252 or
// UTF-8), case-blind or exact, and matched against any text: nothing may read
// outside the text, a match must lie inside it, and the literal the pattern's
// reading names must be in every text it matches (the scan that picks out
// records for the pattern would pass over that text otherwise).
//
// Input: a flags byte (bit 0 case-blind, bits 1-2 the code page), the pattern's
// length (0 ... 63) and its bytes, then the text.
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
    if (search::matchRegex(*r, bytes.get(), text.size(), m)) {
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
