// The measured layer errors of a soundfont, in a text file: the user's cache between runs, and the
// measurements shipped with the program. A file belongs to the soundfont whose content it names (a
// hash of every byte and the size), wherever that soundfont lies and whatever its date.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "files/message.h"
#include "midi/devices/fluidsynth/calibration/key_error.h"

namespace sonavel {

struct SoundfontIdentity {
  std::uint64_t ContentHash = 0;
  std::uintmax_t Size = 0;
  // Reads the whole file; nothing when it cannot be read.
  static std::optional<SoundfontIdentity> Of(const std::filesystem::path& soundfont);
  // "<16 hex digits>-<size>", as file names and headers carry it.
  std::string Name() const;
  bool operator==(const SoundfontIdentity&) const = default;
};

using ProgramTable = std::array<std::shared_ptr<const ProgramErrors>, 128>;

// The cache file of a soundfont inside folder; stem is the soundfont's file name without extension.
std::filesystem::path CacheFileFor(const std::filesystem::path& folder, const std::string& stem,
                                   const SoundfontIdentity& font);
// The measurement file for font in folder (shipped data), whatever its stem; empty when none.
std::filesystem::path FindCalibrationFile(const std::filesystem::path& folder, const SoundfontIdentity& font);

// Which files count: shipped measurements of any generation still read, or a cache only when the
// current measurement made it.
enum class Generations { Any, CurrentOnly };

// Whether a measurement file in folder, for a soundfont of that size, holds every key of program.
// The content of the soundfont is not read (a quick answer for what to show, not for what to
// correct): the file is taken for the soundfont its name gives.
bool CalibrationFileHoldsProgram(const std::filesystem::path& folder, std::uintmax_t soundfontSize, int program,
                                 Generations generations);

enum class CalibrationFileState { Absent, Loaded, Foreign, Damaged };

struct LoadedCalibration {
  CalibrationFileState State = CalibrationFileState::Absent;
  ProgramTable Programs;
  // Made by the measurement of this program, not an earlier one (whose files still load).
  bool Current = false;
};

// The programs found in the file, if it belongs to font. A missing, foreign (another soundfont),
// damaged, truncated or hostile file (a value that is not a finite number in range, an oversized
// file) gives an empty table and says which.
LoadedCalibration LoadCalibrationFile(const std::filesystem::path& file, const SoundfontIdentity& font);
// The same from the text of such a file.
LoadedCalibration ParseCalibrationText(std::string_view text, const SoundfontIdentity& font);
// The text of such a file.
std::string CalibrationText(const SoundfontIdentity& font, const ProgramTable& programs);
// The lines of a file made whole: its last line, "end" and the checksum of every byte before it,
// added. A file whose last line does not prove the rest is refused as damaged.
std::string SealCalibrationText(std::string lines);
// The lines that SealCalibrationText made whole, without the last one, when it proves them.
std::optional<std::string_view> UnsealedCalibrationText(std::string_view text);
// Writes beside the target and renames over it; a failure names the file and the system's reason.
// Something else than a regular file at the path (a FIFO, a device) is left alone.
Outcome SaveCalibrationFile(const std::filesystem::path& file, const SoundfontIdentity& font,
                            const ProgramTable& programs);

}  // namespace sonavel
