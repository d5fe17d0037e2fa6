// A 16-bit PCM stereo WAV file written as the audio comes: into a temporary file beside the target,
// renamed over it by Finish, so that an interrupted rendering never leaves a half-written file.
// With normalize, the audio is kept as floating point until Finish, which scales its peak to
// NormalPeak (a synthesizer's output is often far below full scale, or above it).
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace sonavel {

class WavFileWriter {
 public:
  // Opens the temporary file; Ok() is false (and Error() says why, in French) when it cannot.
  WavFileWriter(std::filesystem::path target, int sampleRate, bool normalize = false);
  static constexpr float NormalPeak = 0.891f;  // -1 dB
  static constexpr float MaxGain = 100.0f;  // 40 dB: a quiet piece is lifted, silence stays silence
  // Removes the temporary file when Finish was not called.
  ~WavFileWriter();
  WavFileWriter(const WavFileWriter&) = delete;
  WavFileWriter& operator=(const WavFileWriter&) = delete;

  bool Ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }

  // Appends frames; samples beyond ±1 are clipped.
  void Write(const float* left, const float* right, std::size_t frames);
  // Writes the header and renames the file over the target; false (with Error) when that failed.
  bool Finish();
  // Drops what was written: the target is left as it was.
  void Abandon();
  std::uint64_t Frames() const { return frames_; }

 private:
  void Fail(const std::string& what);
  bool Convert();

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::filesystem::path floats_;  // the audio as written, when normalizing
  int rate_;
  bool normalize_;
  float peak_ = 0.0f;
  std::ofstream out_;
  std::uint64_t frames_ = 0;
  bool done_ = false;
  std::string error_;
  std::vector<char> buffer_;
};

// The 44-byte header of a 16-bit stereo PCM WAV file holding frames frames.
std::vector<char> WavHeader(int sampleRate, std::uint64_t frames);
// A float sample as a 16-bit integer: scaled by 32767, rounded, clipped.
std::int16_t PcmSample(float value);

}  // namespace sonavel
