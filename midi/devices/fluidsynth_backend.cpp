/*
 * Drives an embedded FluidSynth synthesizer as a MIDI backend. OpenDefault builds the settings,
 * the synth and, when Audio is set, an audio driver, then starts a loader thread for the
 * soundfont. Until that thread sets ready_, Send queues packed messages in waiting_ under mutex_.
 * Load then replays them through Dispatch if the soundfont loaded, or drops them and leaves a
 * notice. Dispatch turns each message into FluidSynth calls and shows it to the calibration, whose
 * store is shared with the loader under mutex_. Close joins the loader before freeing anything,
 * and both OpenDefault and the destructor call it.
 */
#include "midi/devices/fluidsynth_backend.h"

#include <fluidsynth.h>

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

#include "midi/devices/calibration/calibration_store.h"
#include "midi/devices/calibration/synth_calibration.h"

namespace sonavel {
namespace {

// Whether the file starts like a SoundFont file: "RIFF", a size, "sfbk" (SoundFont 2 and the
// compressed SF3 alike).
bool LooksLikeSoundFont(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::array<char, 12> head{};
  // A file that cannot be opened or is shorter than 12 bytes counts as not a soundfont.
  if (!in.read(head.data(), head.size())) return false;
  // Bytes 4 to 7, the RIFF size, are not checked here.
  return std::string(head.data(), 4) == "RIFF" && std::string(head.data() + 8, 4) == "sfbk";
}

std::filesystem::path ProgramFolder() {
  std::error_code ec;
  // Resolves the running executable through Linux's /proc. On failure, the empty path makes
  // callers skip the folders beside the program.
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

// Lists the audio.driver options this FluidSynth build offers, so OpenDefault tries only drivers
// that exist.
bool DriverOffered(fluid_settings_t* settings, const char* name) {
  struct Search {
    const char* name;
    bool found;
  } search{name, false};
  // A captureless lambda converts to the C callback, and the search state travels through the void
  // pointer.
  fluid_settings_foreach_option(settings, "audio.driver", &search,
                                [](void* data, const char*, const char* option) {
                                  auto* s = static_cast<Search*>(data);
                                  if (std::string(option) == s->name) s->found = true;
                                });
  return search.found;
}

}  // namespace

std::string ChosenSoundFont(const std::string& option, const std::string& setting) {
  if (!option.empty()) return option;
  // A variable that is set but empty is ignored and falls through to the setting.
  if (const char* env = std::getenv(SoundFontEnvironment); env != nullptr && *env != '\0') return env;
  if (!setting.empty()) return setting;
  return DefaultSoundFont;
}

std::string ShippedCalibrationFolder() {
  std::error_code ec;
  const auto program = ProgramFolder();
  if (!program.empty()) {
    // Build tree first, then the installed layout. For a program in /usr/bin,
    // /usr/bin/../share/sonavel/calibration is normalized to /usr/share/sonavel/calibration.
    for (const auto& candidate : {program / "calibration", program / ".." / "share" / "sonavel" / "calibration"})
      if (std::filesystem::is_directory(candidate, ec)) return candidate.lexically_normal().string();
  }
#ifdef SONAVEL_SOURCE_CALIBRATION
  if (std::filesystem::is_directory(SONAVEL_SOURCE_CALIBRATION, ec)) return SONAVEL_SOURCE_CALIBRATION;
#endif
  return {};
}

FluidSynthBackend::FluidSynthBackend() : FluidSynthBackend(Options{}) {}

FluidSynthBackend::FluidSynthBackend(Options options) : options_(std::move(options)) {}

FluidSynthBackend::~FluidSynthBackend() { Close(); }

std::string FluidSynthBackend::DefaultCacheFolderName() { return DefaultCacheFolder().string(); }

// Only reads the file's first 12 bytes and opens no synthesizer.
int FluidSynthBackend::OutputCount() { return LooksLikeSoundFont(options_.SoundFont) ? 1 : 0; }

int FluidSynthBackend::OpenDefault() {
  // Reopening first joins any earlier loader and frees the previous objects.
  Close();
  settings_ = new_fluid_settings();
  if (!settings_) return NoSynth;
  fluid_settings_setnum(settings_, "synth.sample-rate", options_.SampleRate);
  synth_ = new_fluid_synth(settings_);
  if (!synth_) {
    Close();
    return NoSynth;
  }
  for (int channel = 0; channel < 16; ++channel) {
    // The bend scale of the program assumes a range of plus or minus two semitones.
    fluid_synth_pitch_wheel_sens(synth_, channel, 2);
  }
  // Every voice plays pitches, the tenth too: channel 10 is not left to percussion.
  fluid_synth_set_channel_type(synth_, 9, CHANNEL_TYPE_MELODIC);
  // Channel 10 takes its programs from bank 0, like the other channels.
  fluid_synth_bank_select(synth_, 9, 0);
  // The measurements run on a thread of their own, from the first program change on.
  calibration_ = std::make_unique<SynthCalibration>(synth_, nullptr);
  SetCalibration(options_.Calibration);

  if (options_.Audio) {
    // Order of preference: a driver that is offered but fails to start moves on to the next one.
    for (const char* name : {"pipewire", "pulseaudio", "alsa"}) {
      if (!DriverOffered(settings_, name)) continue;
      fluid_settings_setstr(settings_, "audio.driver", name);
      audio_ = new_fluid_audio_driver(settings_, synth_);
      if (audio_) {
        driver_ = name;
        break;
      }
    }
    if (!audio_) {
      Close();
      return NoAudio;
    }
  }
  // Started last, once every object Load touches exists, so OpenDefault returns before the
  // soundfont is loaded.
  loader_ = std::thread([this] { Load(); });
  return 0;
}

void FluidSynthBackend::Load() {
  const bool loaded = fluid_synth_sfload(synth_, options_.SoundFont.c_str(), 1) != FLUID_FAILED;
  // The shipped measurements are read meanwhile: the first note is in tune.
  std::shared_ptr<CalibrationStore> store;
  {
    std::lock_guard lock(mutex_);
    // The pointer is copied under the lock so that WaitReady runs without holding mutex_, and Send
    // and SetCalibration are not stalled meanwhile.
    store = store_;
  }
  if (loaded && store) store->WaitReady();
  std::lock_guard lock(mutex_);
  if (!loaded) notice_ = "La banque de sons " + options_.SoundFont + " n'a pas pu être chargée";
  loaded_ = loaded;
  if (loaded) {
    // Replayed while holding mutex_, so a concurrent Send keeps queuing behind these messages
    // instead of overtaking them.
    for (std::uint32_t packed : waiting_) Dispatch(packed);
  }
  waiting_.clear();
  waiting_.shrink_to_fit();
  // Release pairs with the acquire in Send: a Send that sees true also sees loaded_ and the
  // finished replay.
  ready_.store(true, std::memory_order_release);
}

bool FluidSynthBackend::WaitUntilLoaded() {
  // After the first join the thread is no longer joinable, so later calls return at once.
  if (loader_.joinable()) loader_.join();
  std::lock_guard lock(mutex_);
  return loaded_;
}

void FluidSynthBackend::Send(std::uint32_t packed) {
  if (!synth_) return;
  if (!ready_.load(std::memory_order_acquire)) {
    std::lock_guard lock(mutex_);
    // Rechecked under the lock because Load sets ready_ while holding mutex_. Each message is
    // therefore either queued before the replay or dispatched after it.
    if (!ready_.load(std::memory_order_relaxed)) {
      waiting_.push_back(packed);
      return;
    }
  }
  // After a failed load, messages are dropped.
  if (loaded_) Dispatch(packed);
}

void FluidSynthBackend::Dispatch(std::uint32_t packed) {
  // Status is in the low byte, then two 7-bit data bytes. For example, 0x007F3C90 is a note-on on
  // channel 0 with key 60 and velocity 127.
  const int status = static_cast<int>(packed & 0xFF);
  const int data1 = static_cast<int>((packed >> 8) & 0x7F);
  const int data2 = static_cast<int>((packed >> 16) & 0x7F);
  const int channel = status & 0x0F;
  switch (status & 0xF0) {
    case 0x80: fluid_synth_noteoff(synth_, channel, data1); break;
    case 0x90:
      fluid_synth_noteon(synth_, channel, data1, data2);
      // A note-on with velocity 0 acts as a note-off, so only positive velocities reach
      // NoteStarted.
      if (calibration_ && data2 > 0) calibration_->NoteStarted(channel, data1, data2);
      break;
    case 0xA0: fluid_synth_key_pressure(synth_, channel, data1, data2); break;
    case 0xB0: fluid_synth_cc(synth_, channel, data1, data2); break;
    case 0xC0: fluid_synth_program_change(synth_, channel, data1); break;
    case 0xD0: fluid_synth_channel_pressure(synth_, channel, data1); break;
    // Data1 holds the low 7 bits and data2 the high 7. Data1 0 with data2 64 gives 8192, the
    // centre.
    case 0xE0: fluid_synth_pitch_bend(synth_, channel, ExactFluidBend(data1 | (data2 << 7))); break;
    default: break;  // not a channel message
  }
  if (calibration_) calibration_->Observe(packed);
}

void FluidSynthBackend::WaitForCalibration(int program) {
  if (!WaitUntilLoaded() || !calibration_) return;
  calibration_->WaitForPrograms(program);
}

bool FluidSynthBackend::CalibrationOn() const { return calibration_ && calibration_->Enabled(); }

void FluidSynthBackend::SetCalibration(bool on) {
  options_.Calibration = on;
  if (!calibration_) return;
  const bool wanted = on && CalibrationWantedByEnvironment();
  // The soundfont loader may be replaying early messages through the calibration.
  std::lock_guard lock(mutex_);
  // The store is created once and kept when the correction is switched off, so its measurements
  // survive toggling.
  if (wanted && !store_)
    store_ = std::make_shared<CalibrationStore>(
        options_.SoundFont, CalibrationStore::Folders{options_.CacheFolder, options_.ShippedFolder});
  calibration_->SetStore(wanted ? store_ : nullptr);
}

void FluidSynthBackend::PrepareKeys(int program, const std::bitset<128>& keys) {
  if (!WaitUntilLoaded() || !calibration_) return;
  calibration_->WaitForKeys(program, keys);
}

void FluidSynthBackend::RequestKeys(int program, const std::bitset<128>& keys) {
  std::lock_guard lock(mutex_);
  if (store_ && calibration_ && calibration_->Enabled()) store_->RequestKeys(program, keys);
}

std::string FluidSynthBackend::TakeNotice() {
  std::lock_guard lock(mutex_);
  std::string notice = std::exchange(notice_, std::string());
  // The backend's own notice goes first. The store's notice is offered only once loading is done
  // and the correction is on.
  if (notice.empty() && store_ && calibration_ && calibration_->Enabled() && ready_.load()) notice = store_->TakeNotice();
  return notice;
}

void FluidSynthBackend::Render(float* left, float* right, int frames) {
  // Does nothing while an audio driver is pulling from the synth.
  if (!synth_ || audio_) return;
  // Offset 0 and stride 1 write two separate, non-interleaved channel buffers.
  fluid_synth_write_float(synth_, frames, left, 0, 1, right, 0, 1);
}

void FluidSynthBackend::Close() {
  // Joined first because the loader uses synth_ and the calibration. The driver is deleted next
  // because it pulls audio from the synth.
  if (loader_.joinable()) loader_.join();
  if (audio_) delete_fluid_audio_driver(audio_);
  calibration_.reset();
  store_.reset();
  if (synth_) delete_fluid_synth(synth_);
  if (settings_) delete_fluid_settings(settings_);
  audio_ = nullptr;
  synth_ = nullptr;
  settings_ = nullptr;
  driver_.clear();
  ready_.store(false);
  loaded_ = false;
  notice_.clear();
  waiting_.clear();
}

}  // namespace sonavel
