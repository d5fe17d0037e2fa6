// The embedded synthesizer rendering offline into a WAV file: the same FluidSynth backend that
// plays (its calibration included), with no audio driver, its audio pulled as the clock moves. The
// file is normalized to a peak of -1 dB.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "midi/devices/fluidsynth/fluidsynth_backend.h"
#include "midi/wav_file.h"
#include "midi/offline_synth.h"

namespace sonavel {

class FluidWavRenderer : public OfflineSynth {
 public:
  struct Options {
    std::string SoundFont = ChosenSoundFont();
    int SampleRate = 44100;
    bool Calibration = true;  // off also with SONAVEL_CALIBRATION=0
  };
  FluidWavRenderer(const std::filesystem::path& target, Options options);

  // False (with Error, in French) when the file or the synthesizer cannot be made.
  bool Ok() const { return error_.empty() && wav_.Ok(); }
  std::string Error() const { return error_.empty() ? wav_.Error() : error_; }

  int OutputCount() override { return backend_.OutputCount(); }
  int OpenDefault() override;
  // A burst of messages at one time (columns of no duration) beyond what the synthesizer's queue
  // holds is spread over the following chunks, as the audio thread does when playing.
  void Send(std::uint32_t packed) override;
  void Close() override {}
  void RenderUntil(std::int64_t timeUs) override;
  bool WantsKeys() const override;
  void PrepareKeys(int program, const std::bitset<128>& keys) override { backend_.PrepareKeys(program, keys); }
  // True when a rendering may first have to measure keys of program (0..127): the correction is on
  // and neither the shipped measurements nor the cache hold the whole program.
  bool NeedsMeasurement(int program) const;
  // What the user should be told once about the soundfont or its measurements; empty when nothing.
  std::string TakeNotice() { return backend_.TakeNotice(); }

  bool Expect(std::int64_t durationUs) override;
  // Writes the file over the target; false when it could not, or when keepGoing answered false
  // (Error says why).
  bool Finish(const std::function<bool()>& keepGoing = {}) {
    return Ok() ? wav_.Finish(keepGoing) : (wav_.Abandon(), false);
  }
  void Abandon() { wav_.Abandon(); }
  std::uint64_t Frames() const { return wav_.Frames(); }
  bool CalibrationOn() const { return backend_.CalibrationOn(); }
  // Ends at once the measurements under way, the keys not measured yet left uncorrected (a
  // rendering being interrupted). Any thread may call it.
  void StopMeasuring() { backend_.StopMeasuring(); }

 private:
  FluidSynthBackend backend_;
  WavFileWriter wav_;
  int rate_;
  std::string soundFont_;
  bool calibration_;
  std::uint64_t frames_ = 0;
  bool opened_ = false;
  std::string error_;
  std::vector<float> left_, right_;
};

}  // namespace sonavel
