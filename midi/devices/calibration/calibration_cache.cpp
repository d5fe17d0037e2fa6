#include "midi/devices/calibration/calibration_cache.h"

#include "files/atomic_file.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <locale>
#include <sstream>
#include <system_error>
#include <vector>

namespace sonavel {
namespace {

// Bump when the measurement changes, so that old figures are not trusted.
constexpr std::string_view kHeader = "sonavel-calibration 1";

std::uint64_t Fnv1a(std::string_view text) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

template <typename T>
bool ParseNumber(std::string_view text, T& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

std::string FormatCents(double cents) {
  char buffer[32];
  const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, cents,
                                       std::chars_format::fixed, 4);
  return ec == std::errc() ? std::string(buffer, ptr) : std::string("-");
}

std::string_view Rest(std::string_view line, std::string_view key) {
  if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ' ') return {};
  return line.substr(key.size() + 1);
}

}  // namespace

std::optional<SoundfontIdentity> SoundfontIdentity::Of(const std::filesystem::path& soundfont) {
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(soundfont, ec);
  if (ec) return std::nullopt;
  const auto size = std::filesystem::file_size(absolute, ec);
  if (ec) return std::nullopt;
  const auto time = std::filesystem::last_write_time(absolute, ec);
  if (ec) return std::nullopt;
  SoundfontIdentity id;
  id.Path = absolute.lexically_normal().string();
  id.Size = size;
  id.ModifiedNs =
      std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
  return id;
}

std::filesystem::path DefaultCacheFolder() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::filesystem::path(xdg) / "sonavel";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::filesystem::path(home) / ".cache" / "sonavel";
  return {};
}

std::filesystem::path CacheFileFor(const std::filesystem::path& folder, const SoundfontIdentity& font) {
  char hex[17];
  const auto [ptr, ec] = std::to_chars(hex, hex + 16, Fnv1a(font.Path), 16);
  const auto stem = std::filesystem::path(font.Path).stem().string();
  return folder / ("calibration-" + stem + "-" + std::string(hex, ptr) + ".txt");
}

ProgramTable LoadCalibrationCache(const std::filesystem::path& file, const SoundfontIdentity& font) {
  ProgramTable table;
  std::ifstream in(file, std::ios::binary);
  if (!in) return table;
  std::string line;
  SoundfontIdentity found;
  if (!std::getline(in, line) || line != kHeader) return table;
  if (!std::getline(in, line)) return table;
  found.Path = std::string(Rest(line, "soundfont"));
  if (!std::getline(in, line) || !ParseNumber(Rest(line, "size"), found.Size)) return table;
  if (!std::getline(in, line) || !ParseNumber(Rest(line, "mtime"), found.ModifiedNs)) return table;
  if (!(found == font)) return table;
  ProgramTable read;
  while (std::getline(in, line)) {
    // "program P" then 128 fields: a correction in cents or "-" for a key left alone.
    std::istringstream fields(line);
    std::string word;
    int program = -1;
    if (!(fields >> word) || word != "program" || !(fields >> word) || !ParseNumber(word, program) ||
        program < 0 || program > 127)
      return table;
    auto errors = std::make_shared<ProgramErrors>();
    for (auto& key : errors->Keys) {
      if (!(fields >> word)) return table;
      if (word == "-") continue;
      double cents = 0.0;
      if (!ParseNumber(word, cents) || std::abs(cents) > MaxCorrectableCents) return table;
      key = {true, cents};
    }
    if (fields >> word) return table;
    read[std::size_t(program)] = std::move(errors);
  }
  return read;
}

bool SaveCalibrationCache(const std::filesystem::path& file, const SoundfontIdentity& font,
                          const ProgramTable& programs) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out << kHeader << '\n'
      << "soundfont " << font.Path << '\n'
      << "size " << font.Size << '\n'
      << "mtime " << font.ModifiedNs << '\n';
  for (std::size_t p = 0; p < programs.size(); ++p) {
    if (!programs[p]) continue;
    out << "program " << p;
    for (const auto& key : programs[p]->Keys) out << ' ' << (key.Reliable ? FormatCents(key.Cents) : "-");
    out << '\n';
  }
  return WriteFileAtomically(file.string(), out.str());
}

}  // namespace sonavel
