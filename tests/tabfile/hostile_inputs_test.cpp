// Every file in hostile/ (inputs that once crashed or hung the reader, and other malformed pages) is
// read without crashing or hanging, into rows of one width with the progress bar within its gauge, or
// refused with a clear message (too large, or one of the program's own files cut short).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tabfile/chaine_source.h"
#include "tabfile/tablature_file.h"

namespace sonavel {
namespace {

namespace fs = std::filesystem;

TEST(HostileInputsTest, EveryFileReadsWithoutHarm) {
  const char* data = std::getenv("SONAVEL_TEST_DATA");
  ASSERT_NE(data, nullptr);
  const fs::path folder = fs::path(data) / "hostile";
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    const std::string text = LoadTablatureText(entry.path());
    constexpr int Gauge = 100;
    int progress = 0;
    TChaineSource source(text);
    try {
      const TablatureRead read = source.ReadTablature({Gauge, [&progress](int width) { progress = width; }});
      EXPECT_GE(read.Value.ColCount(), 1) << entry.path();
      EXPECT_GE(read.Value.RowCount(), 1) << entry.path();
      for (const auto& row : read.Value.Rows) EXPECT_EQ(row.size(), read.Value.Rows[0].size()) << entry.path();
    } catch (const TabFileError& error) {
      EXPECT_TRUE(error.Said() == TooLargeMessage || error.Said() == CutTablatureMessage)
          << entry.path() << ": " << error.what();
    }
    EXPECT_GE(progress, 1) << entry.path();
    EXPECT_LE(progress, Gauge) << entry.path();
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace sonavel
