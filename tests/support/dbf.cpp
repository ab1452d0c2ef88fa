#include "support/dbf.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testdbf {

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
  const size_t headerLength = 32 + 32 * fields.size() + 1;
  std::string image(headerLength, '\0');
  image[0] = 0x03;
  image[1] = 95;
  image[2] = 7;
  image[3] = 4;
  putU32(image, 4, static_cast<uint32_t>(records.size()));
  putU16(image, 8, static_cast<uint16_t>(headerLength));
  putU16(image, 10, static_cast<uint16_t>(width + 1));
  for (size_t i = 0; i < fields.size(); ++i) {
    const size_t d = 32 + 32 * i;
    const FieldSpec& f = fields[i];
    for (size_t k = 0; k < f.name.size() && k < 11; ++k) image[d + k] = f.name[k];
    image[d + 11] = f.type;
    image[d + 16] = static_cast<char>(f.width);
    image[d + 17] = static_cast<char>(f.decimals);
  }
  image[headerLength - 1] = 0x0D;
  for (size_t r = 0; r < records.size(); ++r) {
    std::string rec = records[r];
    rec.resize(width, ' ');
    image += (r < deleted.size() && deleted[r]) ? '*' : ' ';
    image += rec;
  }
  image += '\x1A';
  return image;
}

namespace {

struct TempDir {
  std::string path;  // the directory, made on first use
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
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string freshPath(const std::string& stem) {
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
