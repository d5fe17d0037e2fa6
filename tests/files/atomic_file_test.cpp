#include "files/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "files/file_error.h"
#include "tests/support/read_write_all.h"
#include "tests/support/temp_folder.h"

namespace sonavel {
namespace {

namespace fs = std::filesystem;

using testing::ReadAll;
using testing::WriteAll;

class AtomicFileTest : public ::testing::Test {
 protected:
  // Everything in the folder but the given files: leftovers of a save.
  int OtherFiles(const fs::path& keep, const fs::path& alsoKeep = {}) const {
    return temp_.OtherEntries({keep, alsoKeep});
  }

  testing::TempFolder temp_{"sonavel-files"};
  const fs::path& folder_ = temp_.Path();
};

TEST_F(AtomicFileTest, CreatesThenReplacesAFileLeavingNothingElse) {
  const fs::path path = folder_ / "a.bin";
  ASSERT_TRUE(WriteWholeFile(path, std::string("one\0two", 7)).Ok());
  EXPECT_EQ(ReadAll(path), std::string("one\0two", 7));
  ASSERT_TRUE(WriteWholeFile(path, "").Ok());
  EXPECT_EQ(ReadAll(path), "");
  EXPECT_EQ(OtherFiles(path), 0);
}

TEST_F(AtomicFileTest, KeepsThePermissionsOfTheFileReplaced) {
  const fs::path path = folder_ / "a.bin";
  WriteAll(path, "old");
  ::chmod(path.c_str(), 0604);
  ASSERT_TRUE(WriteWholeFile(path, "new").Ok());
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0604u);
}

TEST_F(AtomicFileTest, WritesThroughASymbolicLink) {
  const fs::path real = folder_ / "real.bin";
  const fs::path link = folder_ / "link.bin";
  WriteAll(real, "old");
  fs::create_symlink("real.bin", link);
  ASSERT_TRUE(WriteWholeFile(link, "new").Ok());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadAll(real), "new");
  EXPECT_EQ(OtherFiles(real, link), 0);
}

// A link that names a file not there yet creates that file and stays a link; a file nobody may
// write stays as it is.
TEST_F(AtomicFileTest, ADanglingLinkCreatesItsFileAReadOnlyFileStays) {
  fs::create_directories(folder_ / "plus-loin");
  fs::create_symlink("plus-loin/nouveau.bin", folder_ / "lien.bin");
  fs::create_symlink("lien.bin", folder_ / "lien-de-lien.bin");
  ASSERT_TRUE(WriteWholeFile(folder_ / "lien-de-lien.bin", "new").Ok());
  EXPECT_TRUE(fs::is_symlink(folder_ / "lien.bin"));
  EXPECT_TRUE(fs::is_symlink(folder_ / "lien-de-lien.bin"));
  EXPECT_EQ(ReadAll(folder_ / "plus-loin" / "nouveau.bin"), "new");

  fs::create_symlink("boucle.bin", folder_ / "boucle.bin");
  EXPECT_EQ(WriteWholeFile((folder_ / "boucle.bin").string(), "x").Failure().SystemError, ELOOP);
  EXPECT_TRUE(fs::is_symlink(folder_ / "boucle.bin"));

  const fs::path locked = folder_ / "lecture-seule.bin";
  WriteAll(locked, "old");
  ::chmod(locked.c_str(), 0444);
  EXPECT_EQ(WriteWholeFile(locked.string(), "new").Failure().SystemError, EACCES);
  EXPECT_EQ(ReadAll(locked), "old");
  EXPECT_EQ(OtherFiles(locked, folder_ / "boucle.bin"), 3) << "the links and the folder only";
}

TEST_F(AtomicFileTest, RefusesPlacesThatCannotHoldTheFileAndSaysWhy) {
  const fs::path directory = folder_ / "dossier";
  fs::create_directories(directory);
  // A socket is neither a file to replace nor a stream to write into.
  const fs::path socketPath = folder_ / "prise";
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const struct {
    fs::path path;
    int error;
  } cases[] = {{fs::path(), ENOENT}, {directory, EISDIR}, {folder_ / "nowhere" / "a.bin", ENOENT}, {socketPath, EINVAL}};
  for (const auto& c : cases) {
    EXPECT_EQ(WriteWholeFile(c.path, "x").Failure().SystemError, c.error) << c.path;
  }
  // The failure says the file as it was named, and the system's reason.
  const std::string nowhere = (folder_ / "nowhere" / "a.bin").string();
  EXPECT_EQ(Text(WriteWholeFile(nowhere, "x").Failure()),
            "Ne peut créer le fichier " + nowhere + " : fichier ou dossier introuvable");
  ::close(sock);
  EXPECT_TRUE(fs::is_directory(directory));
  EXPECT_TRUE(fs::is_socket(socketPath));
  EXPECT_EQ(OtherFiles(directory, socketPath), 0);
}

// A stream named as the target is written into, never replaced by a regular file: what a user
// means by /dev/null or /dev/stdout, and a FIFO that another program reads.
TEST_F(AtomicFileTest, WritesStraightIntoAFifoOrADevice) {
  EXPECT_TRUE(WriteWholeFile("/dev/null", "rien").Ok());
  struct stat info {};
  ASSERT_EQ(::stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));

  const fs::path fifo = folder_ / "tube";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] {
    std::ifstream in(fifo, std::ios::binary);
    received.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  });
  EXPECT_TRUE(WriteWholeFile(fifo, "par le tube").Ok());
  reader.join();
  EXPECT_EQ(received, "par le tube");
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(OtherFiles(fifo), 0);
}

// The temporary file is hidden, named after the target and locked while it is written.
TEST_F(AtomicFileTest, TheTemporaryFileIsHiddenBesideTheTargetAndLocked) {
  const fs::path path = folder_ / "air.snv";
  AtomicFile file(path);
  ASSERT_TRUE(file.Ok());
  const fs::path temporary = file.WrittenPath();
  EXPECT_EQ(temporary.parent_path(), folder_);
  EXPECT_EQ(temporary.filename().string().rfind(".air.snv.sonavel-" + std::to_string(::getpid()) + "-", 0), 0u)
      << temporary;
  const int other = ::open(temporary.c_str(), O_RDONLY);
  ASSERT_GE(other, 0);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
  ::close(other);
  file.Write("x");
  file.Abandon();
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_FALSE(fs::exists(path));
}

// What a save killed with SIGKILL leaves behind is removed by the next save of the same target;
// the temporary file of a save still running, and the files of other targets, are kept.
TEST_F(AtomicFileTest, TheNextSaveRemovesWhatAKilledSaveLeft) {
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const pid_t alive = ::fork();
  if (alive == 0) {
    ::pause();
    ::_exit(0);
  }
  const fs::path path = folder_ / "air.snv";
  const fs::path killed = folder_ / (".air.snv.sonavel-" + std::to_string(gone) + "-a1b2c3");
  const fs::path running = folder_ / (".air.snv.sonavel-" + std::to_string(alive) + "-d4e5f6");
  const fs::path otherTarget = folder_ / (".autre.snv.sonavel-" + std::to_string(gone) + "-a1b2c3");
  const fs::path usersOwn = folder_ / ".air.snv.sonavel-notes";
  for (const fs::path& p : {killed, running, otherTarget, usersOwn}) WriteAll(p, "reste");

  ASSERT_TRUE(WriteWholeFile(path, "neuf").Ok());
  ::kill(alive, SIGKILL);
  ::waitpid(alive, nullptr, 0);
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_TRUE(fs::exists(running));
  EXPECT_TRUE(fs::exists(otherTarget));
  EXPECT_TRUE(fs::exists(usersOwn));
  EXPECT_EQ(ReadAll(path), "neuf");
}

// Two saves of one target at once each write a file of their own: the target ends as one of the
// two, whole.
TEST_F(AtomicFileTest, SavesOfOneTargetAtOnceNeverMix) {
  const fs::path path = folder_ / "air.snv";
  const std::string first(200000, 'a');
  const std::string second(100000, 'b');
  AtomicFile one(path);
  AtomicFile two(path);
  ASSERT_TRUE(one.Ok() && two.Ok());
  EXPECT_NE(one.WrittenPath(), two.WrittenPath());
  for (std::size_t at = 0; at < first.size(); at += 1000) {
    one.Write(std::string_view(first).substr(at, 1000));
    if (at < second.size()) two.Write(std::string_view(second).substr(at, 1000));
  }
  EXPECT_TRUE(two.Commit());
  EXPECT_TRUE(one.Commit());
  EXPECT_EQ(ReadAll(path), first);
  EXPECT_EQ(OtherFiles(path), 0);
}

}  // namespace
}  // namespace sonavel
