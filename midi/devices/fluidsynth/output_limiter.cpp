/*
 * Applies one shared gain to each stereo frame; it recovers toward 1 every frame and drops to fit
 * the louder sample.
 */
#include "midi/devices/fluidsynth/output_limiter.h"

#include <algorithm>
#include <cmath>

namespace sonavel {

OutputLimiter::OutputLimiter(double sampleRate)
    : recovery_(float(1.0 - std::exp(-1.0 / (ReleaseSeconds * sampleRate)))) {}

void OutputLimiter::Process(float* left, float* right, int frames) {
  for (int i = 0; i < frames; ++i) {
    const float peak = std::max(std::abs(left[i]), std::abs(right[i]));
    gain_ += (1.0f - gain_) * recovery_;
    // A peak of 1.2 at gain 1 gives 0.891 / 1.2 ≈ 0.74.
    if (peak * gain_ > Ceiling) gain_ = Ceiling / peak;
    left[i] *= gain_;
    right[i] *= gain_;
  }
}

}  // namespace sonavel
