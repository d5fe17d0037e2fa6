// A 16-bit PCM stereo WAV file written as the audio comes, through the program's one writer of
// files (files/atomic_file.h): a hidden temporary file beside the target, renamed over it by Finish,
// so that an interrupted rendering never leaves a half-written file; a FIFO or a device is written
// straight into. With normalize, the audio is kept as floating point in a scratch file that has no
// name (nothing is left of it, however the program ends) until Finish, which scales its peak to
// NormalPeak (a synthesizer's output is often far below full scale, or above it).
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files/atomic_file.h"
#include "files/message.h"

namespace sonavel {

class WavFileWriter {
 public:
  // Opens the temporary file; Ok() is false (and Failure() says why) when it cannot.
  WavFileWriter(std::filesystem::path target, int sampleRate, bool normalize = false);
  static constexpr float NormalPeak = 0.891f;  // -1 dB
  static constexpr float MaxGain = 100.0f;  // 40 dB: a quiet piece is lifted, silence stays silence
  // Removes the temporary file when Finish was not called.
  ~WavFileWriter();
  WavFileWriter(const WavFileWriter&) = delete;
  WavFileWriter& operator=(const WavFileWriter&) = delete;

  bool Ok() const { return !failure_; }
  // Why not Ok.
  Message Failure() const { return failure_.value_or(Message{}); }

  // Told the length of what will come, before any of it: refuses (false, with Failure) a file beyond
  // what a WAV file can hold (MessageId::WavTooLarge) or beyond the free space of the
  // disk that the temporary files need, so that the work is not done for nothing.
  bool Expect(std::uint64_t frames);
  // Appends frames; samples beyond ±1 are clipped.
  void Write(const float* left, const float* right, std::size_t frames);
  // Writes the header and renames the file over the target; false (with Failure) when that failed or
  // when keepGoing, asked now and then, answered false (the target is then left as it was).
  bool Finish(const std::function<bool()>& keepGoing = {});
  // Drops what was written: the target is left as it was.
  void Abandon();
  std::uint64_t Frames() const { return frames_; }

 private:
  void Fail(const Message& what);
  void FailWriting(int systemError);
  bool Convert(const std::function<bool()>& keepGoing);

  std::filesystem::path target_;
  AtomicFile out_;
  int floats_ = -1;  // the scratch file of the audio as written, when normalizing
  int rate_;
  bool normalize_;
  float peak_ = 0.0f;
  std::uint64_t frames_ = 0;
  bool done_ = false;
  std::optional<Message> failure_;
  std::vector<char> buffer_;
};

// The 44-byte header of a 16-bit stereo PCM WAV file holding frames frames.
std::vector<char> WavHeader(int sampleRate, std::uint64_t frames);
// A float sample as a 16-bit integer: scaled by 32767, rounded, clipped.
std::int16_t PcmSample(float value);

}  // namespace sonavel
