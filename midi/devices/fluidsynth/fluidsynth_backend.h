// The embedded synthesizer: FluidSynth with a General MIDI soundfont. The default output, so that a
// machine without MIDI hardware plays at once.
//
// Messages take effect on the synthesizer's sample clock. They go through a queue that the audio
// thread reads, and each is applied inside the audio callback before the 64-frame chunk (the
// synthesizer's own block, 1.45 ms at 44.1 kHz) whose first frame is nearest its stamp; a message
// without a stamp, or one whose time is past, before the next chunk. FluidSynth's sequencer cannot do
// this: its timer counts whole milliseconds once per block.
//
// Where no audio device starts, a thread of its own pulls the blocks at real-time pace instead:
// nothing is heard, but playback keeps its clock (and the window its highlight).
#pragma once
#include <array>
#include <atomic>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "midi/applied_messages.h"
#include "midi/devices/fluidsynth/output_limiter.h"
#include "midi/midi_backend.h"

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_audio_driver_t fluid_audio_driver_t;

namespace sonavel {

class CalibrationStore;
class PulseOutput;
class SynthCalibration;

inline constexpr const char* DefaultSoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
// The settings key, in section "Midi", that names it.
inline constexpr const char* SoundFontSettingKey = "banque";

// The soundfont to play: option when given, else environment (the value of SONAVEL_SOUNDFONT),
// else the setting's, else the default one.
std::string ChosenSoundFont(const std::string& option = {}, const std::string& environment = {},
                            const std::string& setting = {});
// Where the measurements shipped with the program lie: beside the program (build tree), in
// <prefix>/share/sonavel/calibration (installed), else in the source tree it was built from.
std::string ShippedCalibrationFolder();

class FluidSynthBackend : public MidiBackend {
 public:
  struct Options {
    std::string SoundFont = DefaultSoundFont;
    // Played instead of a soundfont that cannot be used, which the notice names; empty, or unusable
    // too: nothing is heard, and the notice says so.
    std::string FallbackSoundFont = DefaultSoundFont;
    // False renders offline only, through Render (tests, file rendering): no audio driver is opened.
    bool Audio = true;
    double SampleRate = 44100.0;
    // The tuning correction of every key (the setting "calibrage"). The messages themselves are
    // never changed.
    bool Calibration = true;
    // False when the environment turns the correction off (SONAVEL_CALIBRATION=0): it then stays off
    // whatever Calibration and SetCalibration say.
    bool CalibrationAllowed = true;
    // Where the measured key errors are kept (Environment::CacheFolder); empty keeps them in memory
    // only.
    std::string CacheFolder;
    // With Audio, whether only the silent real-time thread is used, as where no device starts
    // (tests, benchmarks).
    bool SilentOnly = false;
    // The measurements shipped with the program; empty: none.
    std::string ShippedFolder = ShippedCalibrationFolder();
  };
  // The buffer asked of a PulseAudio server (PipeWire desktops serve the same protocol): the server
  // asks for 256 frames (5.8 ms) whenever it has room, and keeps 80 ms filled, the sink's share
  // included. The server sends its requests from an ordinary thread: at 40 ms a busy machine
  // delayed them enough for the stream to run dry about once a minute; at 80 ms it did not. The
  // latency in force is what the server says (about 65 ms). FluidSynth's own drivers, where no such
  // server answers: ALSA driving a device itself, three periods of 512.
  static constexpr int PulseRequestFrames = 256;
  static constexpr int PulseTargetFrames = 3528;
  struct DriverBuffer {
    const char* Driver;
    int PeriodFrames;
    int Periods;
  };
  static constexpr DriverBuffer DriverBuffers[] = {{"alsa", 512, 3}};
  // FluidSynth's own gain, live and rendered alike, so that a line sounds as loud as in its file. Its
  // default, 0.2, left one line 30 dB below full scale; at 2, one voice at the velocity every note is
  // played with peaks around -12 dB, four voices around -4 dB, and sixteen brass voices meet the
  // limiter.
  static constexpr double Gain = 2.0;
  // The real-time priority asked for the audio thread (SCHED_FIFO; refused, it runs as any thread).
  static constexpr int AudioPriority = 70;
  // The silent thread's period, where no device plays.
  static constexpr int SilentPeriodFrames = 256;
  // FluidSynth's block: every stamp is applied on this grid.
  static constexpr int ChunkFrames = 64;
  // At most this many messages are applied before one chunk: FluidSynth keeps the voice changes
  // they make in a queue of its own, emptied at each block, that overflows (and loses notes) beyond
  // some hundreds. More messages due at once (columns of no duration) wait for the next chunks.
  static constexpr int MaxMessagesPerChunk = 192;
  // System-exclusive messages travel to the audio thread in a fixed pool of buffers, so that it
  // never allocates: at most this many wait at once, each of at most this many bytes (a tuning of
  // all 128 keys in one message takes 520). A longer one is dropped.
  static constexpr int SysExSlots = 32;
  static constexpr std::size_t MaxSysExBytes = 1024;
  // Error codes of OpenDefault.
  static constexpr int NoSynth = 1;
  static constexpr int NoAudio = 2;

  FluidSynthBackend();
  explicit FluidSynthBackend(Options options);
  ~FluidSynthBackend() override;
  FluidSynthBackend(const FluidSynthBackend&) = delete;
  FluidSynthBackend& operator=(const FluidSynthBackend&) = delete;

  // Always 1: a soundfont that cannot be used is replaced, or leaves the synthesizer silent, and is
  // said by TakeNotice; the program goes on either way.
  int OutputCount() override { return 1; }
  // Creates the synthesizer (bend range of 2 semitones on every channel, channel 10 melodic) and the
  // audio driver (PipeWire, PulseAudio or ALSA, the first that starts), then loads the soundfont on a
  // worker thread. Messages sent before the soundfont is loaded wait, in order, and are played as
  // soon as it is.
  int OpenDefault() override;
  void Send(std::uint32_t packed) override;
  void Close() override;
  void SendAt(std::uint32_t packed, std::int64_t timeUs) override;
  // Applied in order with the short messages, through the same queue.
  void SendSysEx(std::span<const std::uint8_t> message) override;
  void SendSysExAt(std::span<const std::uint8_t> message, std::int64_t timeUs) override;
  bool Schedules() const override { return running_.load(std::memory_order_acquire); }
  std::int64_t ClockUs() const override;
  // What the sound server says our stream waits in its buffers and its sink, where it says so;
  // else what the driver was asked for.
  std::int64_t LatencyUs() const override;
  // One period and one chunk: the period being computed is never changed.
  std::int64_t MinimumLeadUs() const override {
    return live_ ? std::int64_t((periodFrames_ + ChunkFrames) * 1e6 / options_.SampleRate) : 0;
  }
  // The most frames the device pulls at once (a period, or a sound server's whole buffer).
  int PeriodFrames() const { return periodFrames_; }
  void DropScheduled() override;
  // False when the audio thread has stopped pulling blocks (the device went away).
  bool Alive() const override;

  // Whether a sound device plays what is rendered (false: the silent real-time thread, or offline).
  bool Audible() const { return audio_ != nullptr || pulse_ != nullptr; }
  bool Silent() const override { return running_.load() && !Audible(); }
  // Whether the audio thread runs with real-time priority (the system may refuse it).
  bool RealTime() const;

  // Tells observer (none: nullptr) of every message applied, on the audio thread. The observer must
  // outlive the output or be removed first.
  void ObserveApplied(AppliedMessageObserver* observer) { observer_.store(observer, std::memory_order_release); }
  // The steady-clock time of frame 0 (live only): Frame / rate after it is when it took effect.
  std::int64_t FrameZeroUs() const { return anchorUs_.load(); }
  double SampleRate() const { return options_.SampleRate; }
  // Blocks until the soundfont is loaded (or failed to load); true when it loaded. Loading reads
  // the soundfont's structure only: the samples of a program are read when it is first prepared or
  // played (see ReadProgram).
  bool WaitUntilLoaded();
  // Reads the samples of program (0..127) and keeps them for as long as the output is open, on the
  // calling thread, never on the audio thread; at once when they are already read. Before the
  // soundfont has loaded, the loader reads them right after it. PrepareToPlay and PrepareKeys do it
  // for the program of the piece; a note-on sent on a channel whose program is not read yet reads
  // it first, on the sending thread. A program change reaches the synthesizer once its program's
  // samples are read (until then the channel keeps its previous program); where they cannot be
  // read, the notes of that program are silenced and TakeNotice says so.
  void ReadProgram(int program);
  // Whether the samples of program are read and kept.
  bool ProgramRead(int program) const;
  // Blocks until the device pulls its periods steadily (at most limit): a piece started before may
  // lose its first notes to a sound server still waking up. False when it did not within limit.
  bool WaitUntilPlaying(std::chrono::milliseconds limit);
  // The audio driver that started, empty when none (or when rendering offline).
  const std::string& AudioDriver() const { return driver_; }
  // Messages received and not yet applied (offline use only): the offline renderer computes audio
  // while a burst waits.
  std::size_t Backlog() const { return tail_.load() - head_.load() + pending_.size(); }
  // Renders frames of stereo audio into left and right (offline use only), applying the messages
  // received as the audio callback does.
  void Render(float* left, float* right, int frames);
  // Waits until program (0..127; -1: the program of every channel) is measured and its channels
  // corrected (offline rendering, where the first note must already be in tune). Returns at once
  // when the correction is off.
  void WaitForCalibration(int program = -1);
  bool CalibrationOn() const;
  // Switches the tuning correction on or off at once (the setting "calibrage" changed); it stays off
  // when the options do not allow it (CalibrationAllowed). The measurements already made are kept.
  void SetCalibration(bool on);
  // Measures at once, on every core, the keys of program that a tablature plays and that are not
  // known yet (offline rendering with a soundfont whose measurements are not shipped).
  void PrepareKeys(int program, const std::bitset<128>& keys);
  // Before a piece plays live on program over the first voices channels: the keys it plays that are
  // not measured yet are measured (on threads of low priority; announce is told how many first),
  // then the corrections are waited for on those channels, so that no key sounds before its
  // correction is known. At once when the correction is off or everything is known. False when
  // the corrections were not in force within limit.
  bool PrepareToPlay(int program, int voices, const std::bitset<128>& keys, const std::function<void(int)>& announce,
                     std::chrono::milliseconds limit);
  int KeysToLearn(int program, const std::bitset<128>& keys) override;
  bool PrepareToPlay(int program, int voices, const std::bitset<128>& keys, std::chrono::milliseconds limit) override {
    return PrepareToPlay(program, voices, keys, {}, limit);
  }
  // Asks for the keys that the opening columns of a playback need, ahead of everything else.
  void RequestKeys(int program, const std::bitset<128>& keys);
  // Ends the measurements under way and any wait for them; the keys not measured stay uncorrected.
  void StopMeasuring();
  // What the user should be told once about the soundfont or its measurements (in French); empty
  // when nothing, or when it was already handed out. A soundfont that could not be loaded is said,
  // and nothing about measurements it cannot have.
  std::string TakeNotice() override;
  const std::string& SoundFont() const { return options_.SoundFont; }
  // How long reading the soundfont took so far, in microseconds: its structure, and the samples of
  // the programs played.
  std::int64_t SoundFontReadUs() const { return soundFontReadUs_.load(std::memory_order_relaxed); }

 private:
  struct Event {
    std::uint32_t Packed;
    std::int64_t TimeUs;  // AtOnce: before the next chunk
    std::uint32_t Generation;
  };
  static constexpr std::int64_t AtOnce = INT64_MIN;
  static constexpr std::size_t QueueSize = 1 << 15;

  // A system-exclusive message waiting in the pool: its event's packed value is 0xF0 with the
  // slot's number above it.
  struct SysExSlot {
    std::array<std::uint8_t, MaxSysExBytes> Bytes;
    std::size_t Size = 0;
    std::atomic<bool> Busy{false};
  };
  static bool IsSysExEvent(std::uint32_t packed) { return (packed & 0xFF) == 0xF0; }
  void Dispatch(std::uint32_t packed, std::int64_t frame);
  void PushSysEx(std::span<const std::uint8_t> message, std::int64_t timeUs);
  void ReleaseSysEx(std::uint32_t packed);
  void Load();
  // Takes the fallback in place of a soundfont that cannot be used, and words the notice.
  void ChooseUsableSoundFont();
  // False when the queue stayed full and the message was dropped.
  bool Push(const Event& event);
  bool StartAudio();
  void SilentLoop();
  static int AudioCallback(void* data, int len, int nfx, float* fx[], int nout, float* out[]);
  int Process(int len, int nfx, float* fx[], int nout, float* out[]);
  void TakeQueued();
  void ApplyDue(std::int64_t chunkStart);
  std::int64_t FrameOf(std::int64_t timeUs) const;
  void FollowTheDevice(int len);

  Options options_;
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  fluid_audio_driver_t* audio_ = nullptr;
  std::unique_ptr<PulseOutput> pulse_;
  std::string driver_;
  std::thread loader_;
  std::mutex loaderJoin_;
  std::mutex mutex_;
  std::atomic<bool> ready_{false};
  bool loaded_ = false;
  std::string notice_;
  bool noSoundFont_ = false;  // neither the soundfont chosen nor the fallback can be used
  std::shared_ptr<CalibrationStore> store_;
  std::unique_ptr<SynthCalibration> calibration_;
  std::atomic<std::int64_t> soundFontReadUs_{0};

  // The samples of each program: read on the threads that send or prepare, the audio thread only
  // looks (a program change applied there would read them in the middle of the audio).
  enum ProgramSamples : std::uint8_t { NotRead, Read, Unreadable };
  void ReadProgramLocked(int program);  // pinMutex_ held
  bool ProgramReady(int channel);      // audio thread
  std::mutex pinMutex_;
  int fontId_ = -1;                           // pinMutex_; -1 until the soundfont has loaded
  std::bitset<128> readAfterLoad_;            // pinMutex_: asked for before the soundfont loaded
  std::string pinNotice_;                     // pinMutex_
  std::array<std::atomic<std::uint8_t>, 128> samples_{};
  std::array<int, 16> sentProgram_{};         // sendMutex_: each channel's program as sent
  std::array<int, 16> waitingProgram_{};      // audio thread: a program change waiting for its samples, or -1

  // The queue from the senders to the audio thread: one reader, the senders take turns.
  std::mutex sendMutex_;
  std::vector<Event> queue_ = std::vector<Event>(QueueSize);
  std::atomic<std::size_t> head_{0}, tail_{0};
  std::atomic<std::uint32_t> generation_{0};  // DropScheduled raises it: older stamps are dropped
  // The audio thread's own: messages taken from the queue and not yet due.
  std::vector<Event> pending_;
  std::mutex dispatchMutex_;  // the calibration's switch against the audio thread's dispatching

  // The sample clock
  std::atomic<std::int64_t> frames_{0};       // frames rendered
  std::atomic<std::int64_t> anchorUs_{0};     // steady time of frame 0
  std::atomic<std::int64_t> lastPullUs_{0};   // steady time of the last block pulled
  std::atomic<bool> running_{false};          // a live audio thread pulls blocks
  std::atomic<bool> realTime_{false};
  std::atomic<std::int64_t> latencyUs_{0};
  int periodFrames_ = SilentPeriodFrames;
  int pulls_ = 0;  // blocks pulled by the device since the clock was last anchored (audio thread)
  std::atomic<int> steadyPulls_{0};  // the same, for the threads that wait for the device
  bool live_ = false;

  OutputLimiter limiter_{44100.0};  // audio thread

  std::thread silent_;
  std::mutex silentMutex_;
  std::condition_variable silentWake_;
  bool silentStop_ = false;

  std::unique_ptr<std::array<SysExSlot, SysExSlots>> sysEx_ = std::make_unique<std::array<SysExSlot, SysExSlots>>();
  std::atomic<AppliedMessageObserver*> observer_{nullptr};
};

}  // namespace sonavel
