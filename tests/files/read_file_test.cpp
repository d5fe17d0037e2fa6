#include "files/read_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace sonavel {
namespace {

namespace fs = std::filesystem;

// Never more than the limit and one byte is read, whatever the input: an endless device, a pipe
// that keeps writing, a file larger than the limit.
TEST(ReadFileTest, ReadsNoMoreThanTheLimitAndOneByte) {
  const ReadResult zero = ReadWholeFile("/dev/zero", 1000);
  EXPECT_EQ(zero.Error, 0);
  EXPECT_TRUE(zero.TooLarge);
  EXPECT_EQ(zero.Bytes.size(), 1001u);

  const fs::path folder = fs::temp_directory_path() / ("sonavel-read-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path file = folder / "a.snv";
  std::ofstream(file, std::ios::binary) << std::string(5000, 'x');
  EXPECT_TRUE(ReadWholeFile(file, 4999).TooLarge);
  const ReadResult exact = ReadWholeFile(file, 5000);
  EXPECT_FALSE(exact.TooLarge);
  EXPECT_EQ(exact.Bytes, std::string(5000, 'x'));

  const fs::path fifo = folder / "tube";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    const std::string chunk(4096, 'y');
    // Writes on until the reader has gone.
    while (::write(fd, chunk.data(), chunk.size()) > 0) {
    }
    ::close(fd);
  });
  const auto oldHandler = std::signal(SIGPIPE, SIG_IGN);
  const ReadResult piped = ReadWholeFile(fifo, 100000);
  writer.join();
  std::signal(SIGPIPE, oldHandler);
  EXPECT_TRUE(piped.TooLarge);
  EXPECT_EQ(piped.Bytes.size(), 100001u);
  fs::remove_all(folder);
}

TEST(ReadFileTest, WhatCannotBeReadSaysWhy) {
  EXPECT_EQ(ReadWholeFile("/nonexistent/a.snv", 10).Error, ENOENT);
  EXPECT_EQ(ReadWholeFile(fs::temp_directory_path().string(), 10).Error, EISDIR);
  EXPECT_EQ(ReadWholeFile("", 10).Error, ENOENT);
  EXPECT_EQ(ReadWholeDescriptor(-1, 10).Error, EBADF);
  const ReadResult empty = ReadWholeFile("/dev/null", 10);
  EXPECT_EQ(empty.Error, 0);
  EXPECT_FALSE(empty.TooLarge);
  EXPECT_EQ(empty.Bytes, "");
}

}  // namespace
}  // namespace sonavel
