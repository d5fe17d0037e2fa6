// The last stage of the embedded synthesizer's output, live and rendered alike: a peak limiter that
// keeps the sum of many voices below full scale. A tablature of sixteen voices adds sixteen notes;
// at a gain where one line is heard clearly, a full chord would clip, and a clipped sample is a click.
// Below the ceiling the sound passes untouched; above it the gain drops at once to what the sample
// allows and comes back over a fraction of a second, so that a loud chord is turned down as a whole
// rather than cut off at its peaks.
#pragma once

namespace sonavel {

class OutputLimiter {
 public:
  static constexpr float Ceiling = 0.891f;        // -1 dB
  static constexpr double ReleaseSeconds = 0.25;  // the time the gain takes to come back most of the way

  explicit OutputLimiter(double sampleRate);
  // Limits the frames of the two channels in place.
  void Process(float* left, float* right, int frames);
  float Gain() const { return gain_; }

 private:
  float gain_ = 1.0f;
  float recovery_;  // the part of the way back to 1 the gain goes at each frame
};

}  // namespace sonavel
