// The embedded synthesizer: FluidSynth with a General MIDI soundfont, sounding through FluidSynth's
// own audio driver. The default output, so that a machine without MIDI hardware plays at once.
#pragma once
#include <atomic>
#include <bitset>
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
// The environment variable that names another soundfont (SoundFont 2, or the compressed SF3).
inline constexpr const char* SoundFontEnvironment = "SONAVEL_SOUNDFONT";
// The settings key, in section "Midi", that names it.
inline constexpr const char* SoundFontSettingKey = "banque";

// The soundfont to play: option when given, else the environment's, else the setting's, else the
// default one.
std::string ChosenSoundFont(const std::string& option = {}, const std::string& setting = {});
// Where the measurements shipped with the program lie: beside the program (build tree), in
// <prefix>/share/sonavel/calibration (installed), else in the source tree it was built from.
std::string ShippedCalibrationFolder();

class FluidSynthBackend : public MidiBackend {
 public:
  struct Options {
    std::string SoundFont = ChosenSoundFont();
    // False renders offline only, through Render (tests, file rendering): no audio driver is opened.
    bool Audio = true;
    double SampleRate = 44100.0;
    // The tuning correction of every key (the setting "calibrage"); off also when the environment
    // variable SONAVEL_CALIBRATION is "0". The messages themselves are never changed.
    bool Calibration = true;
    // Where the measured key errors are kept; empty keeps them in memory only.
    std::string CacheFolder = DefaultCacheFolderName();
    // The measurements shipped with the program; empty: none.
    std::string ShippedFolder = ShippedCalibrationFolder();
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
  // Measures at once, on every core, the keys of program that a tablature plays and that are not
  // known yet (offline rendering with a soundfont whose measurements are not shipped).
  void PrepareKeys(int program, const std::bitset<128>& keys);
  // Asks for the keys that the opening columns of a playback need, ahead of everything else.
  void RequestKeys(int program, const std::bitset<128>& keys);
  // What the user should be told once about the soundfont or its measurements (in French); empty
  // when nothing, or when it was already handed out.
  std::string TakeNotice();
  const std::string& SoundFont() const { return options_.SoundFont; }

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
  std::string notice_;
  std::shared_ptr<CalibrationStore> store_;
  std::unique_ptr<SynthCalibration> calibration_;
};

}  // namespace sonavel
