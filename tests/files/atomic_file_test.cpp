#include "files/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace sonavel {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Spit(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("sonavel-files-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Everything in the folder but the given files: leftovers of a save.
  int OtherFiles(const fs::path& keep, const fs::path& alsoKeep = {}) const {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      count += entry.path() != keep && entry.path() != alsoKeep;
    }
    return count;
  }

  fs::path folder_;
};

TEST_F(AtomicFileTest, CreatesThenReplacesAFileLeavingNothingElse) {
  const fs::path path = folder_ / "a.bin";
  ASSERT_TRUE(WriteFileAtomically(path, std::string("one\0two", 7)));
  EXPECT_EQ(Slurp(path), std::string("one\0two", 7));
  ASSERT_TRUE(WriteFileAtomically(path, ""));
  EXPECT_EQ(Slurp(path), "");
  EXPECT_EQ(OtherFiles(path), 0);
}

TEST_F(AtomicFileTest, KeepsThePermissionsOfTheFileReplaced) {
  const fs::path path = folder_ / "a.bin";
  Spit(path, "old");
  ::chmod(path.c_str(), 0604);
  ASSERT_TRUE(WriteFileAtomically(path, "new"));
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0604u);
}

TEST_F(AtomicFileTest, WritesThroughASymbolicLink) {
  const fs::path real = folder_ / "real.bin";
  const fs::path link = folder_ / "link.bin";
  Spit(real, "old");
  fs::create_symlink("real.bin", link);
  ASSERT_TRUE(WriteFileAtomically(link, "new"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Slurp(real), "new");
  EXPECT_EQ(OtherFiles(real, link), 0);
}

TEST_F(AtomicFileTest, RefusesPlacesThatCannotHoldTheFile) {
  const fs::path directory = folder_ / "dossier";
  fs::create_directories(directory);
  for (const fs::path& path : {fs::path(), directory, folder_ / "nowhere" / "a.bin"}) {
    EXPECT_FALSE(WriteFileAtomically(path, "x")) << path;
  }
  EXPECT_TRUE(fs::is_directory(directory));
  EXPECT_EQ(OtherFiles(directory), 0);
}

}  // namespace
}  // namespace sonavel
