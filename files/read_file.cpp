/*
 * Reads a whole descriptor, or a path, into a string, stopping once one byte past the limit has
 * arrived. ReadWholeFile opens the path read-only, hands the descriptor to ReadWholeDescriptor and
 * closes it afterwards. Failures come back as errno values in Error rather than as exceptions.
 */
#include "files/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace sonavel {

ReadResult ReadWholeDescriptor(int fd, std::size_t limit) {
  ReadResult result;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    result.Error = errno;
    return result;
  }
  if (S_ISDIR(info.st_mode)) {
    result.Error = EISDIR;
    return result;
  }
  // The extra byte tells a file of exactly limit bytes (TooLarge false) from a longer one.
  const std::size_t wanted = limit + 1;
  if (S_ISREG(info.st_mode) && info.st_size > 0) {
    result.Bytes.reserve(std::min<std::size_t>(static_cast<std::size_t>(info.st_size), wanted));
  }
  char chunk[1 << 16];
  while (result.Bytes.size() < wanted) {
    const std::size_t ask = std::min(sizeof chunk, wanted - result.Bytes.size());
    const ssize_t n = ::read(fd, chunk, ask);
    if (n < 0) {
      // A read interrupted by a signal is retried rather than reported.
      if (errno == EINTR) continue;
      result.Error = errno;
      return result;
    }
    if (n == 0) break;
    result.Bytes.append(chunk, static_cast<std::size_t>(n));
  }
  result.TooLarge = result.Bytes.size() > limit;
  return result;
}

ReadResult ReadWholeFile(const std::string& path, std::size_t limit) {
  ReadResult result;
  // An empty path is reported as ENOENT without calling open.
  if (path.empty()) {
    result.Error = ENOENT;
    return result;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result.Error = errno;
    return result;
  }
  result = ReadWholeDescriptor(fd, limit);
  ::close(fd);
  return result;
}

}  // namespace sonavel
