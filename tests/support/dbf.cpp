/*
 * Builds dBASE table images as byte strings and keeps the test program's temporary files.
 * makeTable lays out header, field descriptors and records; everyTypeTable calls it with one
 * record and then patches the bytes a FieldSpec cannot express. The file helpers get their
 * directory from tempDir, which makes it on first use and keeps its path in a static object whose
 * destructor removes it.
 */
#include "support/dbf.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testdbf {

// The image must already reach past offset + 1, since bytes are overwritten and not appended;
// 0x1234 is stored as 34 12.
void putU16(std::string& image, size_t offset, uint16_t v) {
  image[offset] = static_cast<char>(v & 0xFF);
  image[offset + 1] = static_cast<char>(v >> 8);
}

void putU32(std::string& image, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) image[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string makeTable(const std::vector<FieldSpec>& fields, const std::vector<std::string>& records,
                      const std::vector<bool>& deleted) {
  size_t width = 0;
  for (const FieldSpec& f : fields) width += static_cast<size_t>(f.width);
  // 32 bytes of fixed header, 32 for each field and the terminator: two fields give 97, which is
  // also where the first record starts.
  const size_t headerLength = 32 + 32 * fields.size() + 1;
  std::string image(headerLength, '\0');
  image[0] = 0x03;
  image[1] = 95;
  image[2] = 7;
  image[3] = 4;
  putU32(image, 4, static_cast<uint32_t>(records.size()));
  putU16(image, 8, static_cast<uint16_t>(headerLength));
  // One more than the fields' widths, for the deletion flag in front of each record.
  putU16(image, 10, static_cast<uint16_t>(width + 1));
  for (size_t i = 0; i < fields.size(); ++i) {
    const size_t d = 32 + 32 * i;
    const FieldSpec& f = fields[i];
    for (size_t k = 0; k < f.name.size() && k < 11; ++k) image[d + k] = f.name[k];
    image[d + 11] = f.type;
    // Width and decimals take one byte each, so a width above 255 cannot be expressed here.
    image[d + 16] = static_cast<char>(f.width);
    image[d + 17] = static_cast<char>(f.decimals);
  }
  image[headerLength - 1] = 0x0D;
  for (size_t r = 0; r < records.size(); ++r) {
    std::string rec = records[r];
    // Every record gets exactly the fields' width, so record r starts at headerLength + r * (width
    // + 1).
    rec.resize(width, ' ');
    // `deleted` may be shorter than `records`; records past its end count as not deleted.
    image += (r < deleted.size() && deleted[r]) ? '*' : ' ';
    image += rec;
  }
  image += '\x1A';
  return image;
}

namespace {

// Bytes from hexadecimal digits.
std::string hexBytes(const std::string& digits) {
  std::string out;
  // Testing i + 1 keeps the loop from reading past the end: an odd last digit is dropped and an
  // empty text gives no bytes.
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
  return out;
}

}  // namespace

TypedTable everyTypeTable(uint8_t version) {
  struct Field {
    FieldSpec spec;
    std::string bytes;  // stored value
    std::string shown;
  };
  std::vector<Field> fields;
  if (version == 0x8C) {
    // Numbers are stored high byte first so that their bytes sort: integers have the sign bit
    // flipped (80000001 is 1), and the bits of a negative double are all inverted, so
    // C068FCCCCCCCCCCD (-199.9) is stored as 3F97033333333332.
    fields = {
        {{"COUNT", 'I', 4}, hexBytes("80000001"), "1"},
        {{"AUTO", '+', 4}, hexBytes("80000002"), "2"},
        {{"RATE", 'O', 8}, hexBytes("3F97033333333332"), "-199.9"},
        {{"STAMP", '@', 8}, hexBytes("42CCF9BDCAA9D000"), "2020/02/20 20:20:20"},
        {{"BLANK", 'I', 4}, hexBytes("00000000"), ""},
    };
  } else {
    // Binary values are low byte first: 39300000 is 0x3039 = 12345, and COST holds 123456789
    // ten-thousandths. WHEN is a Julian day, 2457688, then the milliseconds of the day, 45296000
    // for 12:34:56.
    fields = {
        {{"NAME", 'C', 5}, "Smith", "Smith"},
        {{"QTY", 'N', 4, 1}, "12.5", "12.5"},
        {{"RATE", 'F', 7, 1}, " -1.5e3", " -1.5e3"},
        {{"DAY", 'D', 8}, "20161026", "2016/10/26"},
        {{"NODAY", 'D', 8}, "NotAYear", "NotAYear"},
        {{"OK", 'L', 1}, "T", "T"},
        {{"COUNT", 'I', 4}, hexBytes("39300000"), "12345"},
        {{"PRICE", 'B', 8, 2}, hexBytes("000000000000F83F"), "1.50"},
        {{"COST", 'Y', 8}, hexBytes("15CD5B0700000000"), "12345.6789"},
        {{"WHEN", 'T', 8}, hexBytes("588025008029B302"), "2016/10/26 12:34:56"},
        {{"LABEL", 'V', 5}, "abc12", "abc12"},
        {{"RAW", 'Q', 3}, hexBytes("00FF1B"), "00FF1B"},
        {{"BLOB", 'W', 4}, hexBytes("01000000"), "[BLOB]"},
        {{"MAYBE", 'I', 4}, hexBytes("07000000"), ".NULL."},
        {{"_NullFlags", '0', 1}, hexBytes("06"), "06"},
        {{"ODD", 'X', 2}, "ab", ""},
    };
  }
  TypedTable t;
  std::vector<FieldSpec> specs;
  std::string record;
  for (const Field& f : fields) {
    specs.push_back(f.spec);
    // The stored values are joined without padding, so each must be exactly as long as its field's
    // width or the later fields would shift.
    record += f.bytes;
    t.shown.emplace_back(f.spec.name, f.shown);
  }
  t.image = makeTable(specs, {record});
  // makeTable has written 0x03 here, so the version goes in afterwards.
  t.image[0] = static_cast<char>(version);
  // In the Visual FoxPro set LABEL takes _NullFlags bit 0 (its length bit), RAW
  // bit 1, MAYBE (nullable) bit 2: the flags byte 06 sets RAW's and MAYBE's.
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i].spec.name == "MAYBE") t.image[32 + 32 * i + 18] = 0x02;
  return t;
}

namespace {

struct TempDir {
  std::string path;  // the directory, made on first use
  // An empty path means that no directory was made. The error_code form is used because an
  // exception leaving a destructor would end the program.
  ~TempDir() {
    if (!path.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  }
};

TempDir T;

}  // namespace

const std::string& tempDir() {
  if (T.path.empty()) {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/virelo-test-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs the string's own writable buffer. T.path is
    // set only after it succeeds, so the destructor cannot be given the bare template.
    if (!::mkdtemp(tmpl.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    T.path = tmpl;
  }
  return T.path;
}

std::string writeFile(const std::string& name, const std::string& bytes) {
  const std::string path = tempDir() + "/" + name;
  // Binary mode keeps the bytes unchanged. The stream is closed as the function returns, so the
  // caller finds the whole content on disk.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string freshPath(const std::string& stem) {
  // One counter serves all stems, so "a" then "b" gives a-1 and b-2. Only the name is made, not
  // the file.
  static int counter = 0;
  return tempDir() + "/" + stem + "-" + std::to_string(++counter);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace testdbf
