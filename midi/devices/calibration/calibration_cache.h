// The measured key errors of a soundfont, kept in the user's cache folder between runs. A cache file
// belongs to one soundfont file: its path, size and modification time; any change measures again.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "midi/devices/calibration/key_measurement.h"

namespace sonavel {

struct SoundfontIdentity {
  std::string Path;
  std::uintmax_t Size = 0;
  std::int64_t ModifiedNs = 0;
  // Nothing when the file cannot be read.
  static std::optional<SoundfontIdentity> Of(const std::filesystem::path& soundfont);
  bool operator==(const SoundfontIdentity&) const = default;
};

using ProgramTable = std::array<std::shared_ptr<const ProgramErrors>, 128>;

// $XDG_CACHE_HOME/sonavel, else ~/.cache/sonavel; empty when neither is known.
std::filesystem::path DefaultCacheFolder();
// The cache file of a soundfont inside folder (one per soundfont path).
std::filesystem::path CacheFileFor(const std::filesystem::path& folder, const SoundfontIdentity& font);

// The programs found in the file, if it belongs to font; a missing, foreign or damaged file gives
// an empty table (the programs are then measured again).
ProgramTable LoadCalibrationCache(const std::filesystem::path& file, const SoundfontIdentity& font);
// Writes beside the target and renames over it; false when the folder cannot be written.
bool SaveCalibrationCache(const std::filesystem::path& file, const SoundfontIdentity& font,
                          const ProgramTable& programs);

}  // namespace sonavel
