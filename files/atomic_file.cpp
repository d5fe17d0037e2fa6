#include "files/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "files/descriptor_io.h"

namespace sonavel {
namespace {

constexpr std::string_view TemporaryMark = ".sonavel-";
// Long names are cut in the temporary name, so that it still fits the file system's limit of 255.
constexpr std::size_t KeptNameBytes = 200;

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ".NAME.sonavel-": what every temporary file of the target's saves starts with.
std::string TemporaryPrefix(const std::string& target) {
  return "." + NameOf(target).substr(0, KeptNameBytes) + std::string(TemporaryMark);
}

// Where a chain of symbolic links ends, the last name not existing; empty beyond 40 links.
std::string FinalTarget(std::string path) {
  for (int links = 0; links < 40; ++links) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    std::error_code ec;
    const std::filesystem::path next = std::filesystem::read_symlink(path, ec);
    if (ec) return {};
    path = next.is_absolute() ? next.string() : (std::filesystem::path(FolderOf(path)) / next).string();
  }
  return {};
}

bool ProcessIsGone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

// Removes the temporary files of earlier saves of the same target that were killed before they
// could clean up: those that no process holds locked and whose process has ended. (A file that is
// not locked yet may belong to a save that has just created it: its process is still alive.)
void RemoveLeftovers(const std::string& folder, const std::string& prefix) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const int dirFd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix)) continue;
    const std::string_view rest = name.substr(prefix.size());
    pid_t pid = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    if (ec != std::errc() || end == rest.data() + rest.size() || *end != '-') continue;
    if (pid == ::getpid() || !ProcessIsGone(pid)) continue;
    const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::close(fd);
  }
  ::closedir(dir);
}

}  // namespace

AtomicFile::AtomicFile(const std::string& target) : requested_(target) { Open(target); }

AtomicFile::~AtomicFile() {
  if (!done_) Abandon();
}

void AtomicFile::Fail(int error) {
  if (error_ == 0) error_ = error != 0 ? error : EIO;
}

void AtomicFile::Open(const std::string& requested) {
  if (requested.empty()) {
    Fail(ENOENT);
    return;
  }
  struct stat info {};
  const bool exists = ::stat(requested.c_str(), &info) == 0;
  if (exists && (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode))) {
    // What the user names here is a stream (a pipe, /dev/null, a terminal): a file renamed over it
    // would destroy it, and a reader waiting on it would get nothing.
    streaming_ = true;
    target_ = written_ = requested;
    fd_ = ::open(requested.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) Fail(errno);
    return;
  }
  if (exists && S_ISDIR(info.st_mode)) {
    Fail(EISDIR);
    return;
  }
  if (exists && !S_ISREG(info.st_mode)) {
    Fail(EINVAL);  // a socket or a block device: never replaced
    return;
  }
  if (exists && (info.st_mode & 0222) == 0) {
    // A file made read-only is kept so: its owner meant it not to change.
    Fail(EACCES);
    return;
  }
  target_ = requested;
  struct stat link {};
  if (::lstat(requested.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    // Saving through a symbolic link replaces the file it names, not the link; a link to a file not
    // there yet creates that file.
    std::error_code ec;
    target_ = exists ? std::filesystem::weakly_canonical(requested, ec).string() : FinalTarget(requested);
    if (ec || target_.empty()) {
      Fail(ec ? ec.value() : ELOOP);
      return;
    }
  }
  const std::string folder = FolderOf(target_);
  const std::string prefix = TemporaryPrefix(target_);
  RemoveLeftovers(folder, prefix);
  written_ = target_.substr(0, target_.size() - NameOf(target_).size()) + prefix + std::to_string(::getpid()) +
             "-XXXXXX";
  fd_ = ::mkostemp(written_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    Fail(errno);
    written_.clear();
    return;
  }
  ::flock(fd_, LOCK_EX | LOCK_NB);  // tells later saves that this file is in use
  // Keep the permissions an ordinary new file would get, or those of the file replaced.
  if (exists) {
    ::fchmod(fd_, info.st_mode & 07777);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
  }
}

bool AtomicFile::Write(std::string_view bytes) {
  if (!Ok() || done_) return false;
  const std::uint64_t written = bytes.size();
  if (!WriteAll(bytes, nullptr)) return false;
  size_ += written;
  return true;
}

bool AtomicFile::WriteAt(std::uint64_t offset, std::string_view bytes) {
  if (!Ok() || done_) return false;
  if (streaming_) {
    Fail(ESPIPE);
    return false;
  }
  return WriteAll(bytes, &offset);
}

bool AtomicFile::WriteAll(std::string_view bytes, const std::uint64_t* offset) {
  const int error = offset ? WriteFullyAt(fd_, bytes.data(), bytes.size(), *offset)
                           : WriteFully(fd_, bytes.data(), bytes.size());
  if (error == 0) return true;
  Fail(error);
  return false;
}

bool AtomicFile::Commit() {
  if (done_) return Ok();
  if (Ok() && !streaming_ && ::fsync(fd_) != 0) Fail(errno);
  if (fd_ >= 0 && ::close(fd_) != 0) Fail(errno);
  fd_ = -1;
  if (!Ok()) {
    Abandon();
    return false;
  }
  done_ = true;
  if (streaming_) return true;
  if (::rename(written_.c_str(), target_.c_str()) != 0) {
    Fail(errno);
    ::unlink(written_.c_str());
    return false;
  }
  // Make the rename itself durable.
  const int dir = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

void AtomicFile::Abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!streaming_ && !written_.empty() && !done_) ::unlink(written_.c_str());
  done_ = true;
}

Outcome WriteWholeFile(const std::string& path, std::string_view bytes) {
  AtomicFile file(path);
  file.Write(bytes);
  file.Commit();
  if (!file.Ok()) return file.Failure();
  return Outcome::Done();
}

}  // namespace sonavel
