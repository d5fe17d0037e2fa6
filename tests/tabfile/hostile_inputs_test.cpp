// Every file in hostile/ (inputs that once crashed or hung the reader, and other malformed pages) is
// read without crashing or hanging, whatever the answer to the signature question.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "notation/memory_grid.h"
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
    for (Answer answer : {Answer::Yes, Answer::No}) {
      MemoryGrid grid;
      ScriptedPrompts prompts(answer);
      RecordedSettings host;
      TChaineSource source(text);
      try {
        source.ReadTablature(grid, prompts, host);
      } catch (const TabFileError& error) {
        EXPECT_STREQ(error.what(), TooLargeMessage) << entry.path();
      }
      EXPECT_GE(grid.ColCount(), 1) << entry.path();
      EXPECT_GE(grid.RowCount(), 1) << entry.path();
      EXPECT_LE(host.Progress, host.Gauge) << entry.path();
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace sonavel
