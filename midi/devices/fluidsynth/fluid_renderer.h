// The embedded synthesizer rendering offline into a WAV file: the same FluidSynth backend that
// plays (its calibration included), with no audio driver, its audio pulled as the clock moves. The
// file holds what is heard live, at the same level: nothing is normalized.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "midi/devices/fluidsynth/fluidsynth_backend.h"
#include "midi/wav_file.h"
#include "midi/offline_synth.h"

namespace sonavel {

class FluidWavRenderer : public OfflineFileSynth {
 public:
  struct Options {
    std::string SoundFont = DefaultSoundFont;
    int SampleRate = 44100;
    bool Calibration = true;
    bool CalibrationAllowed = true;  // as FluidSynthBackend::Options
    std::string CacheFolder;         // as FluidSynthBackend::Options
  };
  FluidWavRenderer(const std::filesystem::path& target, Options options);

  // False (with Failure) when the file or the synthesizer cannot be made.
  bool Ok() const override { return !failure_ && wav_.Ok(); }
  Message Failure() const override { return failure_ ? *failure_ : wav_.Failure(); }

  int OutputCount() override { return backend_.OutputCount(); }
  int OpenDefault() override;
  // A burst of messages at one time (columns of no duration) beyond what the synthesizer's queue
  // holds is spread over the following chunks, as the audio thread does when playing.
  void Send(std::uint32_t packed) override;
  void SendSysEx(std::span<const std::uint8_t> message) override;
  void Close() override {}
  void RenderUntil(std::int64_t timeUs) override;
  bool WantsKeys() const override;
  void PrepareKeys(int program, const std::bitset<128>& keys) override { backend_.PrepareKeys(program, keys); }
  // True when a rendering may first have to measure keys of program (0..127): the correction is on
  // and neither the shipped measurements nor the cache hold the whole program.
  bool NeedsMeasurement(int program) const override;
  // What the user should be told once about the soundfont or its measurements; empty when nothing.
  std::string TakeNotice() override { return backend_.TakeNotice(); }

  bool Expect(std::int64_t durationUs) override;
  // Writes the file over the target; false when it could not, or when keepGoing answered false
  // (Failure says why).
  bool Finish(const std::function<bool()>& keepGoing = {}) override {
    return Ok() ? wav_.Finish(keepGoing) : (wav_.Abandon(), false);
  }
  void Abandon() override { wav_.Abandon(); }
  std::uint64_t Frames() const override { return wav_.Frames(); }
  bool CalibrationOn() const override { return backend_.CalibrationOn(); }
  // Ends at once the measurements under way, the keys not measured yet left uncorrected (a
  // rendering being interrupted). Any thread may call it.
  void StopMeasuring() { backend_.StopMeasuring(); }

 private:
  FluidSynthBackend backend_;
  WavFileWriter wav_;
  int rate_;
  std::string soundFont_;
  std::filesystem::path cacheFolder_;
  bool calibration_;
  std::uint64_t frames_ = 0;
  bool opened_ = false;
  std::optional<Message> failure_;
  std::vector<float> left_, right_;

  // Computes audio while the synthesizer holds more messages than one chunk applies.
  void DrainBacklog();
};

}  // namespace sonavel
