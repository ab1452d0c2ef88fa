// The parser of filter conditions (table/filter.h).
#include <cctype>
#include <cstring>

#include "table/filter.h"
#include "table/sort.h"

namespace table {
namespace {

// This module keeps no state: every parse's state is its own.

enum class Tok : uint8_t { word, text, op, open, close, dotted, end };

// A default Token is the end token, which lex relies on when the source runs out. Offsets count
// bytes from 0.
struct Token {
  Tok kind = Tok::end;
  std::string text;  // the bytes (a quoted text without its quotes; dotted words upper case)
  size_t at = 0;     // its first byte
};

// Tests and operators a condition may hold: its evaluation recurses no deeper.
constexpr size_t maxNodes = 2000;

// Each of these characters is also an entry of its own in the ops table of lex. That must stay so:
// a character listed here without a matching operator would leave lex at the same byte, adding
// tokens without end.
bool isOpChar(char c) { return c == '=' || c == '<' || c == '>' || c == '!' || c == '#' || c == '$'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return u;
}

// A dotted word at s[i] (".AND.", ".OR.", ".NOT.", any case): its length, else 0.
size_t dottedAt(std::string_view s, size_t i) {
  // The dots belong to the match, so .AND. gives 5 and .OR. gives 4. A .T. gives 0 and stays a
  // plain word, which valueFor reads as a truth value.
  for (const char* w : {".AND.", ".OR.", ".NOT."}) {
    const size_t n = std::strlen(w);
    if (i + n <= s.size() && upper(s.substr(i, n)) == w) return n;
  }
  return 0;
}

std::string column(size_t at) { return "at column " + std::to_string(at + 1); }

// Recursive descent: after lex, parseOr calls parseAnd, parseNot and parsePrimary, from the
// loosest binding to the tightest. They share pos and hand back their result as an index into
// out.nodes, where children stand before their parents. A false return means that fail has filled
// error and the whole parse stops.
struct Parser {
  const Table& table;
  std::string_view src;
  const TextFold& fold;
  Filter& out;
  FilterError& error;
  std::vector<Token> tokens;
  size_t pos = 0;
  int depth = 0;

  bool fail(const std::string& message, size_t at) {
    error.message = message;
    error.at = at;
    return false;
  }

  // On success the list ends with an end token placed at src.size(), so tokens is not empty; peek
  // depends on that.
  bool lex() {
    size_t i = 0;
    while (true) {
      while (i < src.size() && isSpace(src[i])) ++i;
      Token t;
      t.at = i;
      if (i >= src.size()) {
        tokens.push_back(t);
        return true;
      }
      const char c = src[i];
      if (c == '(' || c == ')') {
        t.kind = c == '(' ? Tok::open : Tok::close;
        t.text = std::string(1, c);
        ++i;
      } else if (c == '"' || c == '\'') {
        // A quoted text runs to the next quote of the same kind. There is no escape, but the other
        // kind may stand inside, as in "O'Neil".
        const size_t close = src.find(c, i + 1);
        if (close == std::string_view::npos) return fail("the quote " + column(i) + " is not closed", i);
        t.kind = Tok::text;
        t.text = std::string(src.substr(i + 1, close - i - 1));
        i = close + 1;
      } else if (isOpChar(c)) {
        // The first match wins, so longer operators come first: with "<" ahead of "<=", the text
        // <= would become two tokens.
        static const char* const ops[] = {"<=", ">=", "<>", "!=", "==", "=", "<", ">", "#", "$", "!"};
        for (const char* op : ops) {
          const size_t n = std::strlen(op);
          if (src.substr(i, n) == op) {
            t.kind = Tok::op;
            t.text = op;
            i += n;
            break;
          }
        }
      } else if (const size_t n = dottedAt(src, i)) {
        t.kind = Tok::dotted;
        t.text = upper(src.substr(i, n));
        i += n;
      } else {
        const size_t start = i;
        // dottedAt has already failed at start, so it is tried again from the second byte on, and
        // at least one byte is taken. In 5.AND.B the word ends at the dot, giving 5, .AND. and B.
        while (i < src.size() && !isSpace(src[i]) && src[i] != '(' && src[i] != ')' && src[i] != '"' &&
               src[i] != '\'' && !isOpChar(src[i]) && !(i > start && dottedAt(src, i)))
          ++i;
        t.kind = Tok::word;
        t.text = std::string(src.substr(start, i - start));
      }
      tokens.push_back(t);
    }
  }

  // Past the last token this keeps answering with the end token, so callers can look ahead without
  // a range check.
  const Token& peek(size_t ahead = 0) const { return tokens[std::min(pos + ahead, tokens.size() - 1)]; }
  bool isWord(const Token& t, const char* w) const { return t.kind == Tok::word && upper(t.text) == w; }
  bool isKeyword(const Token& t, const char* w, const char* dotted) const {
    return isWord(t, w) || (t.kind == Tok::dotted && t.text == dotted);
  }

  std::string shown(const Token& t) const {
    if (t.kind == Tok::end) return "the end";
    if (t.kind == Tok::text) return "\"" + t.text + "\"";
    return "'" + t.text + "'";
  }

  // A full list gives -1 rather than an error, and parsing goes on with that index. parseFilter
  // then refuses the condition because the size has reached maxNodes, so the longest one accepted
  // has 1999 nodes and no -1 from here gets through.
  int add(const FilterNode& n) {
    if (out.nodes.size() >= maxNodes) return -1;
    out.nodes.push_back(n);
    return static_cast<int>(out.nodes.size()) - 1;
  }

  // The loop builds the tree to the left: A OR B OR C becomes (A OR B) OR C, with the nodes stored
  // as A, B, or, C, or.
  bool parseOr(int& node) {
    if (!parseAnd(node)) return false;
    while (isKeyword(peek(), "OR", ".OR.")) {
      ++pos;
      int right;
      if (!parseAnd(right)) return false;
      FilterNode n;
      n.op = FilterOp::orOp;
      n.left = node;
      n.right = right;
      node = add(n);
    }
    return true;
  }

  // AND binds tighter than OR: A OR B AND C is A OR (B AND C).
  bool parseAnd(int& node) {
    if (!parseNot(node)) return false;
    while (isKeyword(peek(), "AND", ".AND.")) {
      ++pos;
      int right;
      if (!parseNot(right)) return false;
      FilterNode n;
      n.op = FilterOp::andOp;
      n.left = node;
      n.right = right;
      node = add(n);
    }
    return true;
  }

  // NOT takes the nearest test or parenthesis, so NOT A AND B means (NOT A) AND B.
  bool parseNot(int& node) {
    const Token& t = peek();
    if (isKeyword(t, "NOT", ".NOT.") || (t.kind == Tok::op && t.text == "!")) {
      ++pos;
      // depth counts NOTs and open parentheses together and bounds the parser's recursion: level
      // 200 passes, level 201 fails. It is not lowered on failure, since the parse ends there.
      if (++depth > 200) return fail("NOT nests too deep " + column(t.at), t.at);
      int child;
      if (!parseNot(child)) return false;
      --depth;
      FilterNode n;
      n.op = FilterOp::notOp;
      n.left = child;
      node = add(n);
      return true;
    }
    return parsePrimary(node);
  }

  // Sets n.reader, which valueFor and fieldWord need, and leaves pos for the caller to move.
  bool fieldAt(const Token& t, FilterNode& n) {
    if (t.kind != Tok::word) return fail("a field name is expected " + column(t.at) + ", not " + shown(t), t.at);
    const int f = findField(table, t.text);
    if (f == 0) return fail("no field named '" + t.text + "' (" + column(t.at) + ")", t.at);
    n.reader = fieldReader(table, f);
    return true;
  }

  std::string fieldWord(const FilterNode& n) const {
    std::string w = values::typeWord(n.reader.letter, table.info.version);
    while (!w.empty() && w.back() == ' ') w.pop_back();
    return table.field(n.reader.field).fieldName + " is a " + w + " field";
  }

  // Takes the value token after an operator into n (valueFor).
  bool takeValue(FilterNode& n, const Token& op, bool textOnly) {
    const Token v = peek();
    if (v.kind != Tok::word && v.kind != Tok::text)
      return fail("a value is missing after " + shown(op) + " " + column(v.at), v.at);
    ++pos;
    return valueFor(n, op, v, textOnly);
  }

  // Reads value token v of operator op into n, by the field's kind.
  bool valueFor(FilterNode& n, const Token& op, const Token& v, bool textOnly) {
    if (n.reader.kind == ValueKind::none)
      return fail(fieldWord(n) + ": only 'is blank' tests it (" + column(op.at) + ")", op.at);
    // Trailing spaces and NULs go, from quoted texts too: 'AB ' is sought as AB. A value made of
    // nothing else is refused.
    std::string text = v.text;
    while (!text.empty() && (text.back() == ' ' || text.back() == 0)) text.pop_back();
    if (text.empty())
      return fail("an empty value " + column(v.at) + ": '" + table.field(n.reader.field).fieldName +
                      " is blank' finds blank values", v.at);
    // contains, starts with and $ pass textOnly, so their value stays text even for a number or
    // date field.
    if (textOnly || n.reader.kind == ValueKind::text) {
      n.text = text;
      n.folded = text;
      foldBytes(fold, reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                reinterpret_cast<uint8_t*>(n.folded.data()));
      return true;
    }
    switch (n.reader.kind) {
      case ValueKind::number:
        if (!parseNumberText(text, n.number))
          return fail(shown(v) + " is no number (" + fieldWord(n) + ", " + column(v.at) + ")", v.at);
        return true;
      case ValueKind::instant: {
        bool hasTime = false;
        if (!parseInstantText(text, n.instant, hasTime))
          return fail(shown(v) + " is no date (" + fieldWord(n) + "; write YYYY-MM-DD, " + column(v.at) + ")", v.at);
        n.dayOnly = !hasTime;
        return true;
      }
      case ValueKind::logical: {
        const std::string u = upper(text);
        if (u == "T" || u == ".T." || u == "TRUE" || u == "Y" || u == "YES") {
          n.truth = true;
        } else if (u == "F" || u == ".F." || u == "FALSE" || u == "N" || u == "NO") {
          n.truth = false;
        } else {
          return fail(shown(v) + " is neither true nor false (" + fieldWord(n) + ", " + column(v.at) + ")", v.at);
        }
        return true;
      }
      default: return true;
    }
  }

  bool parsePrimary(int& node) {
    const Token t = peek();
    if (t.kind == Tok::open) {
      ++pos;
      ++depth;
      if (depth > 200) return fail("parentheses nest too deep " + column(t.at), t.at);
      if (!parseOr(node)) return false;
      --depth;
      const Token& c = peek();
      if (c.kind != Tok::close)
        return fail("')' expected " + column(c.at) + " for the '(' " + column(t.at) + ", not " + shown(c), c.at);
      ++pos;
      return true;
    }
    if (t.kind == Tok::end) {
      // Here nothing was written at all; otherwise something earlier lacks its partner, as after
      // the AND in A = 1 AND.
      if (t.at == 0 || src.find_first_not_of(" \t\r\n") == std::string_view::npos)
        return fail("the condition is empty", 0);
      return fail("a condition is missing " + column(t.at), t.at);
    }
    FilterNode n;
    // VALUE $ NAME
    if ((t.kind == Tok::text || t.kind == Tok::word) && peek(1).kind == Tok::op && peek(1).text == "$") {
      const Token op = peek(1);
      pos += 2;
      // The field is resolved before the value, although it stands after it, because valueFor
      // chooses by n.reader.
      if (!fieldAt(peek(), n)) return false;
      ++pos;
      n.op = FilterOp::contains;
      if (!valueFor(n, op, t, true)) return false;
      node = add(n);
      return true;
    }
    if (!fieldAt(t, n)) return false;
    ++pos;
    const Token op = peek();
    // A lone "!" must be kept out: in the chain below it would fall to the last branch and compare
    // as >=.
    if (op.kind == Tok::op && op.text != "!" && op.text != "$") {
      ++pos;
      n.op = FilterOp::compare;
      if (op.text == "=" || op.text == "==") n.compare = Compare::eq;
      else if (op.text == "<>" || op.text == "!=" || op.text == "#") n.compare = Compare::ne;
      else if (op.text == "<") n.compare = Compare::lt;
      else if (op.text == "<=") n.compare = Compare::le;
      else if (op.text == ">") n.compare = Compare::gt;
      else n.compare = Compare::ge;
      if (!takeValue(n, op, false)) return false;
    } else if (isWord(op, "CONTAINS")) {
      ++pos;
      n.op = FilterOp::contains;
      if (!takeValue(n, op, true)) return false;
    } else if ((isWord(op, "STARTS") || isWord(op, "BEGINS")) && isWord(peek(1), "WITH")) {
      pos += 2;
      n.op = FilterOp::startsWith;
      if (!takeValue(n, op, true)) return false;
    } else if (isWord(op, "IS")) {
      ++pos;
      n.op = FilterOp::isBlank;
      // IS NOT BLANK is one node with negate set, not a notOp node above a test.
      if (isWord(peek(), "NOT")) {
        n.negate = true;
        ++pos;
      }
      const Token& b = peek();
      if (!isWord(b, "BLANK") && !isWord(b, "EMPTY") && !isWord(b, "NULL"))
        return fail("'blank' expected " + column(b.at) + " after 'is', not " + shown(b), b.at);
      ++pos;
    } else {
      return fail("an operator (= <> < <= > >= contains, starts with, is blank) is expected after " +
                      table.field(n.reader.field).fieldName + " " + column(op.at) + ", not " + shown(op),
                  op.at);
    }
    node = add(n);
    return true;
  }
};

}  // namespace

// filter is reset first and root is assigned last, so after a failure filter may hold nodes but no
// root from this parse.
bool parseFilter(const Table& t, std::string_view text, bool exactCase, const TextFold& fold, Filter& filter,
                 FilterError& error) {
  filter = Filter{};
  filter.exactCase = exactCase;
  filter.fold = fold;
  filter.version = t.info.version;
  filter.fields = t.fields;
  filter.text = std::string(text);
  Parser p{t, text, fold, filter, error, {}, 0, 0};
  if (!p.lex()) return false;
  int root = -1;
  if (!p.parseOr(root)) return false;
  // parseOr stops at the first token it cannot use. In A = 1 B = 2 that is the B, and an AND or OR
  // is asked for.
  const Token& rest = p.peek();
  if (rest.kind != Tok::end) {
    if (rest.kind == Tok::close) return p.fail("')' " + column(rest.at) + " has no '(' before it", rest.at);
    return p.fail("AND, OR or the end expected " + column(rest.at) + ", not " + p.shown(rest), rest.at);
  }
  if (filter.nodes.size() >= maxNodes) return p.fail("the condition is too long", 0);
  filter.root = root;
  return true;
}

}  // namespace table
