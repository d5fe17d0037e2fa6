#include "tabfile/tablature_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <fstream>
#include <limits>

#include "tabfile/html_writer.h"
#include "tabfile/windows1252.h"

namespace sonavel {
namespace {

namespace fs = std::filesystem;

// Closes a descriptor and removes a temporary file unless told the file was kept.
class TemporaryFile {
 public:
  TemporaryFile(int fd, fs::path path) : fd_(fd), path_(std::move(path)) {}
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int Fd() const { return fd_; }
  const fs::path& Path() const { return path_; }
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }
  void Keep() { kept_ = true; }

 private:
  int fd_;
  fs::path path_;
  bool kept_ = false;
};

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::string Hex(unsigned long long value) {
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value, 16);
  return std::string(digits, end);
}

// A new, exclusive file in `folder` whose name starts with that of the target.
int CreateBeside(const fs::path& target, fs::path& created) {
  static std::atomic<unsigned> counter{0};
  const auto stamp = static_cast<unsigned long long>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = '.' + target.filename().string() + '.' + Hex(static_cast<unsigned long long>(::getpid())) +
                             '-' + Hex(stamp) + '-' + Hex(counter.fetch_add(1)) + ".tmp";
    created = target.parent_path() / name;
    const int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // the rename is done; a folder that cannot be synced is no failure of ours
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string CannotOpenMessage(const fs::path& path) { return "Ne peut ouvrir le fichier " + path.string(); }
std::string CannotCreateMessage(const fs::path& path) { return "Ne peut créer le fichier " + path.string(); }

std::string LoadTablatureText(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) throw TabFileError(CannotOpenMessage(path));
  std::ifstream in(path, std::ios::binary);
  if (!in) throw TabFileError(CannotOpenMessage(path));
  std::string bytes;
  const auto size = fs::file_size(path, ec);
  if (!ec) bytes.reserve(static_cast<std::size_t>(size));
  char chunk[1 << 16];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
  if (in.bad()) throw TabFileError(CannotOpenMessage(path));
  return DecodeWindows1252(std::move(bytes));
}

void WriteFileAtomically(const fs::path& path, std::string_view bytes) {
  std::error_code ec;
  fs::path target = path;
  if (fs::is_symlink(path, ec)) {
    target = fs::weakly_canonical(path, ec);
    if (ec) throw TabFileError(CannotCreateMessage(path));
  }
  if (target.filename().empty() || fs::is_directory(target, ec)) throw TabFileError(CannotCreateMessage(path));

  fs::path tempPath;
  const int fd = CreateBeside(target, tempPath);
  if (fd < 0) throw TabFileError(CannotCreateMessage(path));
  TemporaryFile temp(fd, tempPath);

  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0) ::fchmod(temp.Fd(), existing.st_mode & 07777);

  if (!WriteAll(temp.Fd(), bytes) || ::fsync(temp.Fd()) != 0 || !temp.Close() ||
      ::rename(temp.Path().c_str(), target.c_str()) != 0) {
    throw TabFileError(CannotCreateMessage(path));
  }
  temp.Keep();
  SyncFolder(target.parent_path());
}

void WriteTablatureFile(const fs::path& path, const std::vector<std::string>& lines) {
  WriteFileAtomically(path, EncodeTablatureFile(lines));
}

void SaveTablature(const fs::path& path, const TabGrid& grid, std::string_view caption, int tempoPosition,
                   int instrument) {
  WriteTablatureFile(path, BuildHtmlLines(grid, caption, tempoPosition, instrument));
}

}  // namespace sonavel
