#include "files/same_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace sonavel {
namespace {

namespace fs = std::filesystem;

// An output is one of the inputs whatever the name that leads to it; a different file, a file not
// there yet, or a stream (which is written into, never replaced) is not.
TEST(SameFileTest, AnInputIsFoundUnderEveryName) {
  const fs::path folder = fs::temp_directory_path() / ("sonavel-same-" + std::to_string(::getpid()));
  fs::create_directories(folder / "sous");
  const fs::path input = folder / "a.snv";
  std::ofstream(input) << "x";
  std::ofstream(folder / "b.snv") << "x";
  fs::create_symlink(input, folder / "lien.snv");
  fs::create_symlink(folder / "lien.snv", folder / "lien-de-lien.snv");
  fs::create_hard_link(input, folder / "dur.snv");
  ASSERT_EQ(::mkfifo((folder / "tube").c_str(), 0600), 0);
  const struct {
    const char* name;
    fs::path output;
    bool same;
  } cases[] = {
      {"the same path", input, true},
      {"another spelling", folder / "sous" / ".." / "a.snv", true},
      {"a symbolic link to it", folder / "lien.snv", true},
      {"a link to a link to it", folder / "lien-de-lien.snv", true},
      {"a hard link to it", folder / "dur.snv", true},
      {"another file of the same content", folder / "b.snv", false},
      {"a file not there yet", folder / "nouveau.snv", false},
      {"a FIFO", folder / "tube", false},
      {"an empty name", fs::path(), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WouldOverwrite(c.output.string(), input.string()), c.same) << c.name;
    // The link given as the input is the same file as the one it names.
    EXPECT_EQ(WouldOverwrite(c.output.string(), (folder / "lien.snv").string()), c.same) << c.name;
  }
  const int fd = ::open(input.c_str(), O_RDONLY);
  EXPECT_TRUE(WouldOverwrite((folder / "dur.snv").string(), fd));
  EXPECT_FALSE(WouldOverwrite((folder / "b.snv").string(), fd));
  ::close(fd);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace sonavel
