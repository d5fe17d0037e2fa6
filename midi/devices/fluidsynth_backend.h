// The embedded synthesizer: FluidSynth with a General MIDI soundfont, sounding through FluidSynth's
// own audio driver. The default output, so that a machine without MIDI hardware plays at once.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "midi/midi_backend.h"

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_audio_driver_t fluid_audio_driver_t;

namespace sonavel {

class CalibrationStore;
class SynthCalibration;

inline constexpr const char* DefaultSoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

class FluidSynthBackend : public MidiBackend {
 public:
  struct Options {
    std::string SoundFont = DefaultSoundFont;
    // False renders offline only, through Render (tests, file rendering): no audio driver is opened.
    bool Audio = true;
    double SampleRate = 44100.0;
    // The tuning correction of every key (the setting "calibrage"); off also when the environment
    // variable SONAVEL_CALIBRATION is "0". The messages themselves are never changed.
    bool Calibration = true;
    // Where the measured key errors are kept; empty keeps them in memory only.
    std::string CacheFolder = DefaultCacheFolderName();
  };
  // Error codes of OpenDefault.
  static constexpr int NoSynth = 1;
  static constexpr int NoAudio = 2;

  FluidSynthBackend();
  explicit FluidSynthBackend(Options options);
  ~FluidSynthBackend() override;
  FluidSynthBackend(const FluidSynthBackend&) = delete;
  FluidSynthBackend& operator=(const FluidSynthBackend&) = delete;

  // 1 when the soundfont is a readable SoundFont 2 file, else 0 (no instrument).
  int OutputCount() override;
  // Creates the synthesizer (bend range of 2 semitones on every channel, channel 10 melodic) and the
  // audio driver (PipeWire, PulseAudio or ALSA, the first that starts), then loads the soundfont on a
  // worker thread. Messages sent before the soundfont is loaded wait, in order, and are played as
  // soon as it is.
  int OpenDefault() override;
  void Send(std::uint32_t packed) override;
  void Close() override;

  // Blocks until the soundfont is loaded (or failed to load); true when it loaded.
  bool WaitUntilLoaded();
  // The audio driver that started, empty when none (or when rendering offline).
  const std::string& AudioDriver() const { return driver_; }
  // Renders frames of stereo audio into left and right (offline use only).
  void Render(float* left, float* right, int frames);
  // Waits until program (0..127; -1: the program of every channel) is measured and its channels
  // corrected (offline rendering, where the first note must already be in tune). Returns at once
  // when the correction is off.
  void WaitForCalibration(int program = -1);
  bool CalibrationOn() const;
  // Switches the tuning correction on or off at once (the setting "calibrage" changed); it stays off
  // when SONAVEL_CALIBRATION is "0". The measurements already made are kept.
  void SetCalibration(bool on);

 private:
  void Dispatch(std::uint32_t packed);
  void Load();
  static std::string DefaultCacheFolderName();

  Options options_;
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  fluid_audio_driver_t* audio_ = nullptr;
  std::string driver_;
  std::thread loader_;
  std::mutex mutex_;
  std::atomic<bool> ready_{false};
  bool loaded_ = false;
  std::vector<std::uint32_t> waiting_;
  std::shared_ptr<CalibrationStore> store_;
  std::unique_ptr<SynthCalibration> calibration_;
};

}  // namespace sonavel
