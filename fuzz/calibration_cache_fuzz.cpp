// Any bytes read as a measurement file, sealed with a fitting checksum or not (the first byte says
// which, so that the lines behind the checksum are reached too): the reader must end, refuse or
// load, and what it loads must be figures the correction can apply, written and read back the same.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "midi/devices/fluidsynth/calibration/calibration_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const sonavel::SoundfontIdentity font{0x8b09198d62e345d2ull, 148398306};
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1) text = sonavel::SealCalibrationText(std::move(text));
  const sonavel::LoadedCalibration loaded = sonavel::ParseCalibrationText(text, font);
  if (loaded.State != sonavel::CalibrationFileState::Loaded) {
    for (const auto& program : loaded.Programs) {
      if (program) std::abort();  // refused whole
    }
    return 0;
  }
  for (const auto& program : loaded.Programs) {
    if (!program) continue;
    for (const auto& key : program->Keys) {
      if (key.LayerCount > sonavel::MaxLayers) std::abort();
      for (int i = 0; i < key.LayerCount; ++i) {
        const auto& layer = key.Layers[static_cast<std::size_t>(i)];
        if (layer.Reliable && !(std::abs(layer.Cents) <= sonavel::MaxCorrectableCents)) std::abort();
      }
    }
  }
  const std::string written = sonavel::CalibrationText(font, loaded.Programs);
  const sonavel::LoadedCalibration again = sonavel::ParseCalibrationText(written, font);
  if (again.State != sonavel::CalibrationFileState::Loaded) std::abort();
  if (sonavel::CalibrationText(font, again.Programs) != written) std::abort();
  return 0;
}
