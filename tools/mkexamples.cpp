// mkexamples: writes the sample tables of examples/ into the directory given as
// its argument. The output is the same on every run (fixed seed, fixed dates), so
// the committed tables change only when this file does.
//
// Every table is dBASE III: version byte 0x03 (0x83 for customers.dbf, which has
// a memo file), a header of 32 + 32 * n + 1 bytes
// ending in the terminator 0x0D, records that start with the deletion flag
// (' ' or '*'), and 0x1A after the last record. Texts are code page 437.
//
// customers.dbf (300 records, record length 76, header 257):
//   ID N 6 0, NAME C 24, CITY C 16, BORN D 8, BALANCE N 10 2, ACTIVE L 1, NOTES M 10.
//   ID is the record number. Every 17th record (17, 34, ...) is deleted. Fixed
//   names for searches ("smith" in any case occurs only in these records):
//     42 "John Smith"        London
//     137 "MARY SMITH"       Boston
//     204 "Anna Smith" (deleted, 204 = 12 * 17) Leeds
//     256 "peter smithson"   London
//   and 7 "J\x81rgen M\x81ller" (Jürgen Müller), 99 "KLAUS M\x9aLLER" (MÜLLER).
//   Other names mix title case, upper case (every 7th record) and lower case
//   (every 11th), many with code page 437 letters (ü é ä ö Ä Ö Ü ñ ç ...).
//   BORN is blank in every 23rd record, NOTES holds a memo block number in every
//   third record and blanks otherwise.
// customers.dbt: the dBASE III memo file of customers.dbf (512-byte blocks, each
//   memo ended by 0x1A 0x1A): a memo for every third record naming its customer,
//   on two or three lines; every fifth memo has a paragraph long enough to wrap.
// wide.dbf (30 records, 40 fields, record length 405, header 1313): more fields
//   than an 80-column screen shows; a C field's value starts with the field and
//   record numbers, e.g. "F03R012", so a test can tell which field it sees.
// empty.dbf (0 records, record length 22, header 129): CODE C 8, QTY N 5 0, WHEN D 8.
// narrow.dbf (48 records, record length 24, header 129): WORD C 10, COUNT N 5 0,
//   DAY D 8; every 17th record deleted.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Field {
  std::string name;  // at most 10 characters
  char type;         // C, N, D, L or M
  int width;
  int decimals;
};

// The last-update date of every table: 21 May 1996 (stored as YY MM DD).
constexpr uint8_t updateYear = 96;
constexpr uint8_t updateMonth = 5;
constexpr uint8_t updateDay = 21;

// Small deterministic generator (splitmix64): the same sequence on every system.
uint64_t rngState = 0x5EED1996ULL;

uint64_t nextRandom() {
  uint64_t z = (rngState += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// A number in 0 .. n-1.
int randomBelow(int n) { return static_cast<int>(nextRandom() % static_cast<uint64_t>(n)); }

void putLe16(std::string& out, unsigned v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void putLe32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

int recordLength(const std::vector<Field>& fields) {
  int length = 1;
  for (const Field& f : fields) length += f.width;
  return length;
}

// The header and descriptors of a table with `count` records.
std::string header(const std::vector<Field>& fields, uint32_t count) {
  std::string out;
  out.push_back(0x03);
  out.push_back(static_cast<char>(updateYear));
  out.push_back(static_cast<char>(updateMonth));
  out.push_back(static_cast<char>(updateDay));
  putLe32(out, count);
  putLe16(out, static_cast<unsigned>(32 + 32 * fields.size() + 1));
  putLe16(out, static_cast<unsigned>(recordLength(fields)));
  out.append(20, '\0');
  for (const Field& f : fields) {
    std::string name = f.name.substr(0, 10);
    name.resize(11, '\0');
    out += name;
    out.push_back(f.type);
    out.append(4, '\0');
    out.push_back(static_cast<char>(f.width));
    out.push_back(static_cast<char>(f.type == 'N' ? f.decimals : 0));
    out.append(14, '\0');
  }
  out.push_back(0x0D);
  return out;
}

// Left-aligned text, blank-padded or cut to `width`.
std::string leftText(const std::string& text, int width) {
  std::string s = text.substr(0, static_cast<size_t>(width));
  s.resize(static_cast<size_t>(width), ' ');
  return s;
}

// Right-aligned text, blank-padded on the left; cut from the left if too long.
std::string rightText(const std::string& text, int width) {
  if (static_cast<int>(text.size()) >= width) return text.substr(text.size() - static_cast<size_t>(width));
  return std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
}

// A numeric field's text: `hundredths` / 100 with `decimals` (0 or 2) places.
std::string numberText(long long hundredths, int decimals, int width) {
  char buf[40];
  if (decimals == 0) {
    std::snprintf(buf, sizeof buf, "%lld", hundredths / 100);
  } else {
    long long whole = hundredths / 100;
    long long cents = hundredths % 100;
    if (cents < 0) cents = -cents;
    const char* sign = (hundredths < 0 && whole == 0) ? "-" : "";
    std::snprintf(buf, sizeof buf, "%s%lld.%02lld", sign, whole, cents);
  }
  return rightText(buf, width);
}

std::string dateText(int year, int month, int day) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", year, month, day);
  return buf;
}

// A random valid date between 1930 and 2005.
std::string randomDate() {
  int year = 1930 + randomBelow(76);
  int month = 1 + randomBelow(12);
  int day = 1 + randomBelow(28);
  return dateText(year, month, day);
}

// Code page 437 upper case of ASCII letters and the accented letters used here.
std::string upperCp437(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 32);
    else if (b == 0x81) b = 0x9A;  // ü Ü
    else if (b == 0x82) b = 0x90;  // é É
    else if (b == 0x84) b = 0x8E;  // ä Ä
    else if (b == 0x94) b = 0x99;  // ö Ö
    else if (b == 0xA4) b = 0xA5;  // ñ Ñ
    else if (b == 0x87) b = 0x80;  // ç Ç
    else if (b == 0x86) b = 0x8F;  // å Å
    c = static_cast<char>(b);
  }
  return out;
}

// Code page 437 lower case, the inverse of upperCp437.
std::string lowerCp437(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b + 32);
    else if (b == 0x9A) b = 0x81;
    else if (b == 0x90) b = 0x82;
    else if (b == 0x8E) b = 0x84;
    else if (b == 0x99) b = 0x94;
    else if (b == 0xA5) b = 0xA4;
    else if (b == 0x80) b = 0x87;
    else if (b == 0x8F) b = 0x86;
    c = static_cast<char>(b);
  }
  return out;
}

// First and last names (code page 437). None contains "smith".
const std::vector<std::string> firstNames = {
    "Anna", "Bernd", "Carlos", "Dagmar", "Emil", "Fran\x87ois", "Greta", "Hans",
    "In\x82s", "J\x81rgen", "Karin", "Lars", "Marta", "Nils", "Olga", "Pablo",
    "Ren\x82", "Sofia", "Thomas", "Ute", "Viktor", "Wanda", "Yusuf", "Zo\x82",
    "\x8Fke", "Bj\x94rn", "Jos\x82", "Lucia", "Mikko", "Ana\x8Bs",
};
const std::vector<std::string> lastNames = {
    "M\x81ller", "Schr\x94" "der", "Garc\xA1" "a", "Mu\xA4oz", "Fran\x87" "ais", "Jensen",
    "Dupont", "Rossi", "Nowak", "Kowalski", "B\x84" "cker", "\x99zt\x81rk", "\x8E" "rlig",
    "\x9A" "bel", "Lef\x8A" "vre", "Andersson", "Nieminen", "O'Brien", "Novak", "Weber",
    "Fischer", "Wagner", "Peters", "Brown", "Jones", "Taylor", "Wilson", "Ib\xA0\xA4" "ez",
    "Gon\x87" "alves", "H\x84" "nninen", "Str\x94m", "Kr\x84mer",
};
const std::vector<std::string> cities = {
    "Berlin", "M\x81nchen", "K\x94ln", "Z\x81rich", "Wien", "Paris", "Lyon", "Montr\x82" "al",
    "Madrid", "Espa\xA4" "a", "Lisboa", "Roma", "Oslo", "Malm\x94", "Helsinki", "Dublin",
    "London", "Boston", "Leeds", "Gen\x8A" "ve", "G\x94teborg", "\x8E" "lmhult", "D\x81sseldorf",
};

struct FixedCustomer {
  int record;
  const char* name;
  const char* city;
};

const std::vector<FixedCustomer> fixedCustomers = {
    {7, "J\x81rgen M\x81ller", "M\x81nchen"},
    {42, "John Smith", "London"},
    {99, "KLAUS M\x9ALLER", "Berlin"},
    {137, "MARY SMITH", "Boston"},
    {204, "Anna Smith", "Leeds"},
    {256, "peter smithson", "London"},
};

// The memo of customer record r (name and city as stored): two lines, and on
// every fifth memo a long third one. No random numbers are drawn here, so the
// tables after this one stay as they were.
std::string customerMemo(int r, int memoNumber, const std::string& name, const std::string& city) {
  std::string text = "Customer " + name + " of " + city + ".\r\n";
  text += "Notes for record " + std::to_string(r) + ": first contact by letter, then by phone.\r\n";
  if (memoNumber % 5 == 0)
    text += "A longer remark that runs past the width of the screen: the customer asked for the "
            "invoices of the last two years again, to be sent by post to the new address, and "
            "for a call before the next delivery.\r\n";
  return text;
}

// The memo file: the header block (next free block in bytes 0-3), then each memo
// at its block, ended by 0x1A 0x1A.
void putMemo(std::string& memoFile, int block, const std::string& text) {
  memoFile.resize(static_cast<size_t>(block) * 512, '\0');
  memoFile += text;
  memoFile += "\x1A\x1A";
}

std::string customersTable(std::string& memoFile) {
  const std::vector<Field> fields = {
      {"ID", 'N', 6, 0},   {"NAME", 'C', 24, 0},    {"CITY", 'C', 16, 0}, {"BORN", 'D', 8, 0},
      {"BALANCE", 'N', 10, 2}, {"ACTIVE", 'L', 1, 0}, {"NOTES", 'M', 10, 0},
  };
  const int count = 300;
  std::string out = header(fields, count);
  out[0] = static_cast<char>(0x83);  // dBASE III with a memo file
  memoFile.assign(512, '\0');
  int memoBlock = 1;
  int memoNumber = 0;
  for (int r = 1; r <= count; ++r) {
    std::string name = firstNames[static_cast<size_t>(randomBelow(static_cast<int>(firstNames.size())))] + " " +
                       lastNames[static_cast<size_t>(randomBelow(static_cast<int>(lastNames.size())))];
    if (r % 7 == 0) name = upperCp437(name);
    else if (r % 11 == 0) name = lowerCp437(name);
    std::string city = cities[static_cast<size_t>(randomBelow(static_cast<int>(cities.size())))];
    for (const FixedCustomer& c : fixedCustomers) {
      if (c.record == r) {
        name = c.name;
        city = c.city;
      }
    }
    std::string born = randomDate();
    if (r % 23 == 0) born = std::string(8, ' ');
    long long balance = static_cast<long long>(randomBelow(2000000)) - 300000;
    bool active = randomBelow(4) != 0;
    std::string notes(10, ' ');
    if (r % 3 == 0) {
      notes = rightText(std::to_string(memoBlock), 10);
      putMemo(memoFile, memoBlock, customerMemo(r, ++memoNumber, name, city));
      memoBlock += 1 + randomBelow(3);
    }
    out.push_back(r % 17 == 0 ? '*' : ' ');
    out += rightText(std::to_string(r), 6);
    out += leftText(name, 24);
    out += leftText(city, 16);
    out += born;
    out += numberText(balance, 2, 10);
    out.push_back(active ? 'T' : 'F');
    out += notes;
  }
  out.push_back(0x1A);
  return out;
}

std::string wideTable() {
  const std::vector<Field> fields = {
      {"CODE", 'C', 8, 0},       {"TITLE", 'C', 20, 0},     {"AMOUNT", 'N', 10, 2},
      {"ISSUED", 'D', 8, 0},     {"PAID", 'L', 1, 0},       {"REMARK", 'M', 10, 0},
      {"REGION", 'C', 12, 0},    {"QTY", 'N', 5, 0},        {"PRICE", 'N', 9, 2},
      {"SHIPPED", 'D', 8, 0},    {"CONTACT", 'C', 18, 0},   {"PHONE", 'C', 14, 0},
      {"RATE", 'N', 6, 3},       {"URGENT", 'L', 1, 0},     {"STREET", 'C', 25, 0},
      {"ZIP", 'C', 7, 0},        {"TOWN", 'C', 16, 0},      {"COUNTRY", 'C', 10, 0},
      {"DUE", 'D', 8, 0},        {"DISCOUNT", 'N', 5, 2},   {"WAREHOUSE", 'C', 9, 0},
      {"SHELF", 'C', 7, 0},      {"WEIGHT", 'N', 8, 3},     {"FRAGILE", 'L', 1, 0},
      {"CARRIER", 'C', 15, 0},   {"TRACKING", 'C', 20, 0},  {"RETURNED", 'D', 8, 0},
      {"REFUND", 'N', 10, 2},    {"AGENT", 'C', 12, 0},     {"COMMISSION", 'N', 7, 2},
      {"SOURCE", 'C', 10, 0},    {"CAMPAIGN", 'C', 14, 0},  {"SCORE", 'N', 3, 0},
      {"VERIFIED", 'L', 1, 0},   {"CREATED", 'D', 8, 0},    {"CREATOR", 'C', 10, 0},
      {"CHANGED", 'D', 8, 0},    {"CHANGER", 'C', 10, 0},   {"DESCRIPTN", 'C', 30, 0},
      {"LASTFIELD", 'C', 12, 0},
  };
  const int count = 30;
  std::string out = header(fields, count);
  int memoBlock = 1;
  for (int r = 1; r <= count; ++r) {
    out.push_back(r % 17 == 0 ? '*' : ' ');
    for (size_t k = 0; k < fields.size(); ++k) {
      const Field& f = fields[k];
      char tag[48];
      std::snprintf(tag, sizeof tag, "F%02zuR%03d", k + 1, r);
      switch (f.type) {
        case 'C': {
          std::string text = tag;
          if (f.width > 8) text += " " + upperCp437(f.name.substr(0, 1)) + lowerCp437(f.name.substr(1));
          out += leftText(text, f.width);
          break;
        }
        case 'N': {
          long long limit = 1;
          for (int i = 0; i < f.width - f.decimals - 2; ++i) limit *= 10;
          long long whole = static_cast<long long>(randomBelow(static_cast<int>(limit)));
          if (f.decimals == 0) {
            out += rightText(std::to_string(whole), f.width);
          } else {
            long long frac = 1;
            for (int i = 0; i < f.decimals; ++i) frac *= 10;
            char buf[40];
            std::snprintf(buf, sizeof buf, "%lld.%0*lld", whole, f.decimals,
                          static_cast<long long>(randomBelow(static_cast<int>(frac))));
            out += rightText(buf, f.width);
          }
          break;
        }
        case 'D':
          out += randomDate();
          break;
        case 'L':
          out.push_back(randomBelow(2) ? 'T' : 'F');
          break;
        case 'M':
          if (r % 2 == 0) {
            out += rightText(std::to_string(memoBlock), f.width);
            ++memoBlock;
          } else {
            out += std::string(static_cast<size_t>(f.width), ' ');
          }
          break;
      }
    }
  }
  out.push_back(0x1A);
  return out;
}

std::string emptyTable() {
  const std::vector<Field> fields = {{"CODE", 'C', 8, 0}, {"QTY", 'N', 5, 0}, {"WHEN", 'D', 8, 0}};
  std::string out = header(fields, 0);
  out.push_back(0x1A);
  return out;
}

std::string narrowTable() {
  const std::vector<Field> fields = {{"WORD", 'C', 10, 0}, {"COUNT", 'N', 5, 0}, {"DAY", 'D', 8, 0}};
  const std::vector<std::string> words = {
      "alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel",
      "india", "juliett", "kilo", "lima", "mike", "november", "oscar", "papa",
  };
  const int count = 48;
  std::string out = header(fields, count);
  for (int r = 1; r <= count; ++r) {
    std::string word = words[static_cast<size_t>((r - 1) % static_cast<int>(words.size()))];
    if ((r - 1) / static_cast<int>(words.size()) == 1) word = upperCp437(word);
    out.push_back(r % 17 == 0 ? '*' : ' ');
    out += leftText(word, 10);
    out += rightText(std::to_string(r * 37 % 1000), 5);
    out += dateText(1996, 1 + (r - 1) % 12, 1 + (r * 5) % 28);
  }
  out.push_back(0x1A);
  return out;
}

bool writeFile(const std::string& path, const std::string& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::perror(path.c_str());
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0) ok = false;
  if (!ok) std::perror(path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkexamples DIRECTORY\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  // The tables are built in this order so the random sequence, and with it every
  // value, stays the same.
  std::string customerMemos;
  bool ok = writeFile(dir + "customers.dbf", customersTable(customerMemos));
  const uint32_t nextFree = static_cast<uint32_t>((customerMemos.size() + 511) / 512);
  for (int i = 0; i < 4; ++i) customerMemos[static_cast<size_t>(i)] = static_cast<char>((nextFree >> (8 * i)) & 0xFF);
  ok = writeFile(dir + "customers.dbt", customerMemos) && ok;
  ok = writeFile(dir + "wide.dbf", wideTable()) && ok;
  ok = writeFile(dir + "empty.dbf", emptyTable()) && ok;
  ok = writeFile(dir + "narrow.dbf", narrowTable()) && ok;
  return ok ? 0 : 1;
}
