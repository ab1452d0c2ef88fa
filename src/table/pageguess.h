// The code page of a table that names none (no .cpg, language driver byte 0)
// and whose text is not UTF-8, guessed from the text's own bytes.
//
// Each DOS and Windows page of the list reads the text's bytes above 0x7F as
// its characters; the page under which those characters read most like the
// words of a language wins. A character scores by what stands beside it in
// its word: a letter of the same script as the letters next to it, in a case
// that fits, counts for the page; a sign, a box-drawing piece or an undefined
// byte inside a word, a letter of another script, a capital after a small
// letter, or one letter repeated counts against it. Letters that one group of
// languages uses together (western, central European, Baltic, Turkish, and the
// Greek, Cyrillic, Hebrew, Arabic and Thai scripts) count once more for the
// page whose letters fall most into one group. Pieces of box drawing next to
// each other count for the DOS pages, so the screens of a DOS program stay
// 437. Ties go to the page named first in guessPages().
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace table {

// The pages the guess chooses from, in the order that breaks ties: 437 first.
const std::vector<std::string>& guessPages();

// The score of page `name` (of guessPages()) for `n` bytes of text; higher
// is likelier. 0 for text without bytes above 0x7F.
long pageScore(const std::string& name, const unsigned char* bytes, size_t n);

// The page of guessPages() that reads `n` bytes of text best, or "" when
// none reads them better than 437 (no byte above 0x7F, 437 scores highest, or
// the best score is not above 0).
std::string guessPage(const unsigned char* bytes, size_t n);

}  // namespace table
