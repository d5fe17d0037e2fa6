/*
 * Tells, in French, why a path cannot serve as a SoundFont, or returns an empty string when it
 * can. The file is opened once without blocking and checked by fstat for kind and size. Then its
 * RIFF header and top-level chunk headers are read by offset with pread, never its samples.
 */
#include "midi/devices/fluidsynth/soundfont_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>

#include "files/file_error.h"

namespace sonavel {
namespace {

std::uint32_t LittleEndian32(const unsigned char* b) {
  return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
}

// Loops until size bytes arrive, retrying on EINTR; a read that hits end of file or fails returns
// false.
bool ReadAt(int fd, std::uint64_t offset, unsigned char* into, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, into + got, size - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// The file's structure, without its samples: "RIFF", the size of what follows, "sfbk", then the
// lists "INFO", "sdta" and "pdta", each within the file.
std::string StructureProblem(int fd, std::uint64_t fileSize) {
  std::array<unsigned char, 12> head{};
  if (!ReadAt(fd, 0, head.data(), head.size())) return "ce n'est pas une banque de sons SoundFont";
  const std::string_view riff(reinterpret_cast<const char*>(head.data()), 4);
  const std::string_view form(reinterpret_cast<const char*>(head.data() + 8), 4);
  if (riff != "RIFF" || form != "sfbk") return "ce n'est pas une banque de sons SoundFont";
  // The RIFF size counts what follows its 8-byte header, so an announced 100 means 108 bytes
  // expected.
  const std::uint64_t announced = std::uint64_t{LittleEndian32(head.data() + 4)} + 8;
  if (announced > fileSize) {
    return "fichier tronqué : il annonce " + std::to_string(announced) + " octets et n'en a que " +
           std::to_string(fileSize);
  }
  bool info = false, samples = false, presets = false;
  // Walks the chunks after "sfbk"; a header that cannot be read stops the walk and leaves the
  // missing-list check to decide.
  for (std::uint64_t at = 12; at + 8 <= announced;) {
    std::array<unsigned char, 12> chunk{};
    if (!ReadAt(fd, at, chunk.data(), chunk.size())) break;
    const std::uint64_t size = LittleEndian32(chunk.data() + 4);
    // A chunk running past the announced end is reported even when the file itself is long enough.
    if (at + 8 + size > announced) return "fichier abîmé : une de ses parties dépasse la fin de la banque";
    if (std::string_view(reinterpret_cast<const char*>(chunk.data()), 4) == "LIST" && size >= 4) {
      const std::string_view list(reinterpret_cast<const char*>(chunk.data() + 8), 4);
      info = info || list == "INFO";
      samples = samples || list == "sdta";
      presets = presets || list == "pdta";
    }
    // Odd-sized chunks are padded to even length: a 5-byte chunk at 12 moves the walk to 12 + 8 +
    // 5 + 1 = 26.
    at += 8 + size + (size & 1);
  }
  if (!info || !samples || !presets) return "fichier abîmé : il manque une partie de la banque (INFO, sdta ou pdta)";
  return {};
}

}  // namespace

std::string SoundFontProblem(const std::string& path) {
  if (path.empty()) return "aucun fichier nommé";
  // Non-blocking: a FIFO without a writer opens at once, and is refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return FileErrorReason(errno);
  std::string problem;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    problem = FileErrorReason(errno);
  } else if (S_ISDIR(info.st_mode)) {
    problem = FileErrorReason(EISDIR);
  } else if (!S_ISREG(info.st_mode)) {
    problem = FileErrorReason(EINVAL);
  } else if (info.st_size == 0) {
    problem = "fichier vide";
  } else if (static_cast<std::uint64_t>(info.st_size) > MaxSoundFontBytes) {
    problem = "fichier trop grand pour une banque de sons (plus de 4 Go)";
  } else {
    problem = StructureProblem(fd, static_cast<std::uint64_t>(info.st_size));
  }
  ::close(fd);
  return problem;
}

}  // namespace sonavel
