#include "midi/devices/fluidsynth/calibration/calibration_cache.h"

#include "files/atomic_file.h"
#include "files/file_error.h"
#include "files/read_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace sonavel {
namespace {

// The first line: the format and the generation of the measurement that made the file. Bump the
// generation when the measurement changes: a user's cache from an earlier one is measured again,
// while measurements shipped with the program, checked against the current measurement before
// they ship, stay valid. The format of the lines is that of every generation listed.
constexpr std::string_view kHeaderStart = "sonavel-calibration ";
constexpr int kGeneration = 5;
constexpr int kOldestGeneration = 2;
// Far more than every key of every program with every layer takes (some 4 MB).
constexpr std::uintmax_t kLargestFile = 16u << 20;
// The last line: "end" and the checksum of every byte before it. A file cut short, or with a figure
// changed by a stray edit or a failing disk, is refused whole and measured again, rather than play
// a key out of tune.
constexpr std::string_view kEndLine = "end ";
constexpr std::size_t kChecksumDigits = 16;

// FNV-1a over 64 bits: any one changed byte changes it.
std::uint64_t Checksum(std::string_view bytes) {
  std::uint64_t h = 0xCBF29CE484222325ull;
  for (const char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001B3ull;
  }
  return h;
}

template <typename T>
bool ParseNumber(std::string_view text, T& value, int base = 10) {
  const char* end = text.data() + text.size();
  std::from_chars_result r{};
  if constexpr (std::is_floating_point_v<T>) {
    r = std::from_chars(text.data(), end, value);
  } else {
    r = std::from_chars(text.data(), end, value, base);
  }
  return r.ec == std::errc() && r.ptr == end && !text.empty();
}

// A correction: a finite number within the correctable range ("nan", "inf" and the like refused).
bool ParseCents(std::string_view text, float& cents) {
  double value = 0.0;
  if (!ParseNumber(text, value) || !std::isfinite(value) || std::abs(value) > MaxCorrectableCents) return false;
  cents = float(value);
  return true;
}

std::string FormatCents(double cents) {
  char buffer[32];
  const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, cents, std::chars_format::fixed, 4);
  return ec == std::errc() ? std::string(buffer, ptr) : std::string("-");
}

std::string Hex(std::uint64_t value, int digits) {
  std::string text(std::size_t(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4) text[std::size_t(i)] = "0123456789abcdef"[value & 15];
  return text;
}

std::optional<KeyRefusal> RefusalFromName(std::string_view name) {
  for (auto r : {KeyRefusal::None, KeyRefusal::Silent, KeyRefusal::NoPitch, KeyRefusal::TooFar,
                 KeyRefusal::TooManyLayers})
    if (name == RefusalName(r)) return r;
  return std::nullopt;
}

// One key: "<program> <key> <refusal> <d|-> <signature>=<cents|-> ...".
bool ParseKeyLine(const std::string& line, int& program, int& key, KeyError& error) {
  std::istringstream fields(line);
  std::string p, k, refusal, detuned;
  if (!(fields >> p >> k >> refusal >> detuned)) return false;
  if (!ParseNumber(p, program) || program < 0 || program > 127) return false;
  if (!ParseNumber(k, key) || key < 0 || key > 127) return false;
  const auto r = RefusalFromName(refusal);
  if (!r || (detuned != "d" && detuned != "-")) return false;
  error = {};
  error.Refusal = *r;
  error.Detuned = detuned == "d";
  std::string field;
  double weighted = 0.0;
  int reliable = 0;
  while (fields >> field) {
    if (error.LayerCount >= MaxLayers) return false;
    const auto equals = field.find('=');
    if (equals != 8) return false;
    LayerError& layer = error.Layers[error.LayerCount];
    if (!ParseNumber(std::string_view(field).substr(0, 8), layer.Signature, 16)) return false;
    const auto value = std::string_view(field).substr(9);
    if (value != "-") {
      if (!ParseCents(value, layer.Cents)) return false;
      layer.Reliable = true;
      weighted += layer.Cents;
      ++reliable;
    }
    ++error.LayerCount;
  }
  error.Reliable = reliable > 0;
  // The note's own figure, for reports only: the plain mean of its corrected layers.
  error.Cents = reliable > 0 ? weighted / reliable : 0.0;
  return true;
}

}  // namespace

std::optional<SoundfontIdentity> SoundfontIdentity::Of(const std::filesystem::path& soundfont) {
  std::ifstream in(soundfont, std::ios::binary);
  if (!in) return std::nullopt;
  // A 64-bit multiply-and-rotate hash over 8-byte words: some GB/s, and any changed byte changes it.
  std::uint64_t h = 0x9E3779B97F4A7C15ull;
  std::uintmax_t size = 0;
  std::vector<char> block(1 << 20);
  while (in) {
    in.read(block.data(), std::streamsize(block.size()));
    const auto got = std::size_t(in.gcount());
    if (got == 0) break;
    size += got;
    std::size_t i = 0;
    for (; i + 8 <= got; i += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, block.data() + i, 8);
      h ^= word;
      h *= 0xFF51AFD7ED558CCDull;
      h = (h << 31) | (h >> 33);
    }
    for (; i < got; ++i) {
      h ^= std::uint8_t(block[i]);
      h *= 0xC4CEB9FE1A85EC53ull;
    }
  }
  if (in.bad()) return std::nullopt;
  h ^= size;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return SoundfontIdentity{h, size};
}

std::string SoundfontIdentity::Name() const { return Hex(ContentHash, 16) + "-" + std::to_string(Size); }

std::filesystem::path CacheFileFor(const std::filesystem::path& folder, const std::string& stem,
                                   const SoundfontIdentity& font) {
  return folder / ("calibration-" + stem + "-" + font.Name() + ".txt");
}

std::filesystem::path FindCalibrationFile(const std::filesystem::path& folder, const SoundfontIdentity& font) {
  std::error_code ec;
  const std::string ending = "-" + font.Name() + ".txt";
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const auto name = it->path().filename().string();
    if (name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
      return it->path();
  }
  return {};
}

bool CalibrationFileHoldsProgram(const std::filesystem::path& folder, std::uintmax_t soundfontSize, int program,
                                 Generations generations) {
  if (folder.empty() || program < 0 || program > 127) return false;
  std::error_code ec;
  const std::string ending = "-" + std::to_string(soundfontSize) + ".txt";
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const auto name = it->path().filename().string();
    // "<stem>-<16 hex digits>-<size>.txt"
    if (name.size() < ending.size() + 17 || name.compare(name.size() - ending.size(), ending.size(), ending) != 0)
      continue;
    const auto hex = std::string_view(name).substr(name.size() - ending.size() - 16, 16);
    SoundfontIdentity named{0, soundfontSize};
    if (name[name.size() - ending.size() - 17] != '-' || !ParseNumber(hex, named.ContentHash, 16)) continue;
    const auto loaded = LoadCalibrationFile(it->path(), named);
    if (generations == Generations::CurrentOnly && !loaded.Current) continue;
    const auto& errors = loaded.Programs[std::size_t(program)];
    if (errors && errors->MeasuredCount() == 128) return true;
  }
  return false;
}

namespace {

// The text before the end line, when the end line's checksum proves it whole.
std::optional<std::string_view> ProvenBody(std::string_view text) {
  if (text.empty() || text.back() != '\n') return std::nullopt;
  const auto lineStart = text.rfind('\n', text.size() - 2);
  const std::size_t endAt = lineStart == std::string_view::npos ? 0 : lineStart + 1;
  const std::string_view endLine = text.substr(endAt, text.size() - 1 - endAt);
  std::uint64_t written = 0;
  if (!endLine.starts_with(kEndLine) || endLine.size() != kEndLine.size() + kChecksumDigits ||
      !ParseNumber(endLine.substr(kEndLine.size()), written, 16))
    return std::nullopt;
  const std::string_view body = text.substr(0, endAt);
  if (Checksum(body) != written) return std::nullopt;
  return body;
}

}  // namespace

LoadedCalibration LoadCalibrationFile(const std::filesystem::path& file, const SoundfontIdentity& font) {
  LoadedCalibration result;
  std::error_code ec;
  // Only a regular file is read: a FIFO or a device at the cache's path would block or never end.
  if (file.empty() || !std::filesystem::is_regular_file(file, ec)) return result;
  const ReadResult read = ReadWholeFile(file.string(), kLargestFile);
  if (read.Error != 0 || read.TooLarge) {
    result.State = CalibrationFileState::Damaged;
    return result;
  }
  return ParseCalibrationText(read.Bytes, font);
}

LoadedCalibration ParseCalibrationText(std::string_view text, const SoundfontIdentity& font) {
  LoadedCalibration result;
  result.State = CalibrationFileState::Damaged;
  if (text.size() > kLargestFile) return result;
  const auto body = ProvenBody(text);
  if (!body) return result;
  std::istringstream in{std::string(*body)};
  std::string line;
  int generation = 0;
  if (!std::getline(in, line) || line.rfind(kHeaderStart, 0) != 0 ||
      !ParseNumber(std::string_view(line).substr(kHeaderStart.size()), generation) ||
      generation < kOldestGeneration || generation > kGeneration)
    return result;
  if (!std::getline(in, line) || line.rfind("content ", 0) != 0) return result;
  if (line != "content " + font.Name()) {
    result.State = CalibrationFileState::Foreign;
    return result;
  }
  std::array<std::shared_ptr<ProgramErrors>, 128> programs;
  while (std::getline(in, line)) {
    int program = -1, key = -1;
    KeyError error;
    if (!ParseKeyLine(line, program, key, error)) return result;
    auto& errors = programs[std::size_t(program)];
    if (!errors) errors = std::make_shared<ProgramErrors>();
    errors->Keys[std::size_t(key)] = error;
  }
  for (std::size_t p = 0; p < programs.size(); ++p) result.Programs[p] = std::move(programs[p]);
  result.State = CalibrationFileState::Loaded;
  result.Current = generation == kGeneration;
  return result;
}

std::string CalibrationText(const SoundfontIdentity& font, const ProgramTable& programs) {
  std::string out;
  out.reserve(1 << 20);
  out.append(kHeaderStart).append(std::to_string(kGeneration)).append("\ncontent ").append(font.Name()).append("\n");
  for (std::size_t p = 0; p < programs.size(); ++p) {
    if (!programs[p]) continue;
    for (std::size_t k = 0; k < 128; ++k) {
      const auto& key = programs[p]->Keys[k];
      if (!key.Measured()) continue;
      out.append(std::to_string(p)).append(" ").append(std::to_string(k)).append(" ");
      out.append(RefusalName(key.Refusal)).append(key.Detuned ? " d" : " -");
      for (int i = 0; i < key.LayerCount && i < MaxLayers; ++i) {
        const auto& layer = key.Layers[std::size_t(i)];
        out.append(" ").append(Hex(layer.Signature, 8)).append("=");
        out.append(layer.Reliable ? FormatCents(layer.Cents) : std::string("-"));
      }
      out.append("\n");
    }
  }
  return SealCalibrationText(std::move(out));
}

std::string SealCalibrationText(std::string lines) {
  const std::string checksum = Hex(Checksum(lines), int(kChecksumDigits));
  return lines.append(kEndLine).append(checksum).append("\n");
}

std::optional<std::string_view> UnsealedCalibrationText(std::string_view text) { return ProvenBody(text); }

Outcome SaveCalibrationFile(const std::filesystem::path& file, const SoundfontIdentity& font,
                            const ProgramTable& programs) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  const auto status = std::filesystem::status(file, ec);
  // A stream would be written into, and the next start would wait on it for ever.
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    return CreateFailed(file.string(), EINVAL);
  return WriteWholeFile(file.string(), CalibrationText(font, programs));
}

}  // namespace sonavel
