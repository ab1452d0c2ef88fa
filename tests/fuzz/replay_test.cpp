// Every input a fuzz target has failed on (tests/fuzz/regressions/TARGET/) and
// every seed (tests/fuzz/corpus/TARGET/), through its target once more.
#include <filesystem>

#include <gtest/gtest.h>

#include "fuzz/fuzz.h"
#include "platform/codepage.h"
#include "support/dbf.h"

namespace {

namespace fs = std::filesystem;

// Runs every file of dir/TARGET through TARGET; the number of files run.
int replayAll(const fs::path& dir) {
  int files = 0;
  if (!fs::is_directory(dir)) return files;
  for (const fs::directory_entry& target : fs::directory_iterator(dir)) {
    if (!target.is_directory()) continue;
    const std::string name = target.path().filename().string();
    EXPECT_TRUE(fuzz::runTarget(name, nullptr, 0)) << target.path() << " names no fuzz target";
    for (const fs::directory_entry& input : fs::directory_iterator(target.path())) {
      if (!input.is_regular_file()) continue;
      const std::string bytes = testdbf::readFile(input.path().string());
      std::fprintf(stderr, "replaying %s\n", input.path().c_str());
      fuzz::runTarget(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      std::string error;
      codepage::select("437", error);  // the page other tests expect
      ++files;
    }
  }
  return files;
}

TEST(FuzzReplay, EveryRegressionAndSeedPassesItsTarget) {
  replayAll("tests/fuzz/regressions");
  EXPECT_GT(replayAll("tests/fuzz/corpus"), 0);
}

}  // namespace
