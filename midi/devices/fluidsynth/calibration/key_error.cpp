/*
 * Names each refusal for display, finds a key's layer by its voice signature, and counts a
 * program's reliable and measured keys.
 */
#include "midi/devices/fluidsynth/calibration/key_error.h"

#include <algorithm>

namespace sonavel {

const char* RefusalName(KeyRefusal refusal) {
  switch (refusal) {
    case KeyRefusal::None: return "ok";
    case KeyRefusal::NotMeasured: return "unmeasured";
    case KeyRefusal::Silent: return "silent";
    case KeyRefusal::NoPitch: return "nopitch";
    case KeyRefusal::TooFar: return "toofar";
    case KeyRefusal::TooManyLayers: return "layers";
  }
  // Reached only for a value outside the listed enumerators.
  return "?";
}

const LayerError* KeyError::Find(std::uint32_t signature) const {
  // Bounded by both LayerCount and MaxLayers, so a count larger than the array never reads past
  // its end.
  for (int i = 0; i < LayerCount && i < MaxLayers; ++i)
    if (Layers[std::size_t(i)].Signature == signature) return &Layers[std::size_t(i)];
  return nullptr;
}

int ProgramErrors::ReliableCount() const {
  return int(std::count_if(Keys.begin(), Keys.end(), [](const KeyError& k) { return k.Reliable; }));
}

int ProgramErrors::MeasuredCount() const {
  return int(std::count_if(Keys.begin(), Keys.end(), [](const KeyError& k) { return k.Measured(); }));
}

}  // namespace sonavel
