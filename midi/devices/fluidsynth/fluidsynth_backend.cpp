#include "midi/devices/fluidsynth/fluidsynth_backend.h"

#include <fluidsynth.h>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <utility>

#include "midi/devices/fluidsynth/calibration/calibration_store.h"
#include "midi/devices/fluidsynth/calibration/synth_calibration.h"
#include "midi/devices/fluidsynth/pulse_output.h"
#include "midi/devices/fluidsynth/soundfont_check.h"

namespace sonavel {
namespace {

std::filesystem::path ProgramFolder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe.parent_path();
}

bool DriverOffered(fluid_settings_t* settings, const char* name) {
  struct Search {
    const char* name;
    bool found;
  } search{name, false};
  fluid_settings_foreach_option(settings, "audio.driver", &search,
                                [](void* data, const char*, const char* option) {
                                  auto* s = static_cast<Search*>(data);
                                  if (std::string(option) == s->name) s->found = true;
                                });
  return search.found;
}

}  // namespace

std::string ChosenSoundFont(const std::string& option, const std::string& environment, const std::string& setting) {
  if (!option.empty()) return option;
  if (!environment.empty()) return environment;
  if (!setting.empty()) return setting;
  return DefaultSoundFont;
}

std::string ShippedCalibrationFolder() {
  std::error_code ec;
  const auto program = ProgramFolder();
  if (!program.empty()) {
    for (const auto& candidate : {program / "calibration", program / ".." / "share" / "sonavel" / "calibration"})
      if (std::filesystem::is_directory(candidate, ec)) return candidate.lexically_normal().string();
  }
#ifdef SONAVEL_SOURCE_CALIBRATION
  if (std::filesystem::is_directory(SONAVEL_SOURCE_CALIBRATION, ec)) return SONAVEL_SOURCE_CALIBRATION;
#endif
  return {};
}

namespace {

// General MIDI's system messages and the Roland and Yamaha ones, which FluidSynth takes as resets:
// they would set every channel back to program 0 (reading its samples on the audio thread), undo
// the bend range and give the tenth channel back to percussion. They take their turn in the queue,
// and the synthesizer is left as it is.
bool ResetsTheSynthesizer(std::span<const std::uint8_t> message) {
  if (message.size() < 4) return false;
  const bool generalMidi = message[1] == 0x7E && message[3] == 0x09;
  return generalMidi || message[1] == 0x41 || message[1] == 0x43;
}

}  // namespace

FluidSynthBackend::FluidSynthBackend() : FluidSynthBackend(Options{}) {}

FluidSynthBackend::FluidSynthBackend(Options options) : options_(std::move(options)) {}

FluidSynthBackend::~FluidSynthBackend() { Close(); }

void FluidSynthBackend::ChooseUsableSoundFont() {
  noSoundFont_ = false;
  const std::string problem = SoundFontProblem(options_.SoundFont);
  if (problem.empty()) return;
  notice_ = SoundFontLoadMessage(options_.SoundFont, problem);
  const std::string& fallback = options_.FallbackSoundFont;
  if (!fallback.empty() && fallback != options_.SoundFont && SoundFontProblem(fallback).empty()) {
    notice_ += " ; la banque par défaut " + fallback + " est utilisée";
    options_.SoundFont = fallback;
  } else {
    notice_ += " ; rien ne sera entendu";
    noSoundFont_ = true;
  }
}

int FluidSynthBackend::OpenDefault() {
  Close();
  // Before the measurements are looked for: they belong to the soundfont that will play.
  ChooseUsableSoundFont();
  // The soundfont is identified and its measurements read on a thread of their own meanwhile the
  // synthesizer is made and loads.
  if (options_.Calibration && options_.CalibrationAllowed) {
    std::lock_guard lock(mutex_);
    store_ = std::make_shared<CalibrationStore>(options_.SoundFont,
                                                CalibrationStore::Folders{options_.CacheFolder, options_.ShippedFolder});
  }
  settings_ = new_fluid_settings();
  if (!settings_) return NoSynth;
  fluid_settings_setnum(settings_, "synth.sample-rate", options_.SampleRate);
  // FluidSynth's drivers ask for SCHED_FIFO at this priority; where it is refused they run as any
  // thread does.
  fluid_settings_setint(settings_, "audio.realtime-prio", AudioPriority);
  // Locking the samples of a whole soundfont in memory (FluidSynth's default) holds the process's
  // memory map for seconds: every thread that touches a new page meanwhile waits, the audio thread
  // too, and a sound server that waits that long for its data may never ask again.
  fluid_settings_setint(settings_, "synth.lock-memory", 0);
  // Only the samples of the programs played are read (a tenth of a General MIDI soundfont or less):
  // the first note comes sooner and the process stays small.
  fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
  fluid_settings_setnum(settings_, "synth.gain", Gain);
  limiter_ = OutputLimiter(options_.SampleRate);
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
  fluid_synth_bank_select(synth_, 9, 0);
  // The measurements run on a thread of their own, from the first program change on.
  calibration_ = std::make_unique<SynthCalibration>(synth_, nullptr);
  // Rendering offline, the keys of the piece are measured before it starts, and nothing else.
  calibration_->AskForWholePrograms(options_.Audio);
  SetCalibration(options_.Calibration);
  pending_.clear();
  pending_.reserve(QueueSize);
  head_ = tail_ = 0;
  frames_ = 0;
  // Every channel plays program 0 until told otherwise, as after the synthesizer's own reset; the
  // synthesizer itself gets it with its first note (its samples are not read before).
  sentProgram_.fill(0);
  waitingProgram_.fill(0);

  // Loading goes on while the device starts (a sound server takes tens of milliseconds to answer);
  // a live device gets silence until it is done.
  loader_ = std::thread([this] { Load(); });
  if (options_.Audio && !StartAudio()) {
    Close();
    return NoAudio;
  }
  return 0;
}

// The device's driver when one starts (PipeWire, PulseAudio or ALSA, the first that does), else the
// silent thread. False only when not even a thread can be started.
bool FluidSynthBackend::StartAudio() {
  live_ = true;
  pulls_ = 0;
  anchorUs_ = SteadyNowUs();
  lastPullUs_ = SteadyNowUs();
  running_ = true;
  if (!options_.SilentOnly) {
    // The server asks for a period when it has room, but after a late wake-up for as much as its
    // whole buffer at once: a stamp must come that far ahead to be placed exactly.
    periodFrames_ = PulseTargetFrames;
    latencyUs_ = std::int64_t(PulseTargetFrames) * 1'000'000 / std::int64_t(options_.SampleRate);
    auto pulse = std::make_unique<PulseOutput>();
    const auto render = [this](float* left, float* right, int frames) {
      FollowTheDevice(frames);
      float* out[2] = {left, right};
      Process(frames, 0, nullptr, 2, out);
    };
    if (pulse->Start(options_.SampleRate, {PulseRequestFrames, PulseTargetFrames}, AudioPriority, render)) {
      pulse_ = std::move(pulse);
      driver_ = "pulseaudio";
      return true;
    }
    for (const DriverBuffer& buffer : DriverBuffers) {
      if (!DriverOffered(settings_, buffer.Driver)) continue;
      fluid_settings_setstr(settings_, "audio.driver", buffer.Driver);
      fluid_settings_setint(settings_, "audio.period-size", buffer.PeriodFrames);
      fluid_settings_setint(settings_, "audio.periods", buffer.Periods);
      periodFrames_ = buffer.PeriodFrames;
      latencyUs_ = std::int64_t(buffer.PeriodFrames) * buffer.Periods * 1'000'000 / std::int64_t(options_.SampleRate);
      audio_ = new_fluid_audio_driver2(settings_, &FluidSynthBackend::AudioCallback, this);
      if (audio_) {
        driver_ = buffer.Driver;
        return true;
      }
    }
  }
  periodFrames_ = SilentPeriodFrames;
  latencyUs_ = 0;  // nothing is heard: the highlight follows the clock itself
  silentStop_ = false;
  try {
    silent_ = std::thread([this] { SilentLoop(); });
  } catch (const std::system_error&) {
    running_ = false;
    return false;
  }
  return true;
}

// Pulls one period at a time when its frames fall due on the steady clock, as a sound card would.
void FluidSynthBackend::SilentLoop() {
  sched_param param{};
  param.sched_priority = AudioPriority;
  realTime_ = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
  std::vector<float> left(SilentPeriodFrames), right(SilentPeriodFrames);
  const double rate = options_.SampleRate;
  std::unique_lock lock(silentMutex_);
  while (!silentStop_) {
    const std::int64_t frame = frames_.load(std::memory_order_relaxed);
    const auto due = std::chrono::steady_clock::time_point(std::chrono::microseconds(
        anchorUs_.load(std::memory_order_relaxed) + std::int64_t(double(frame) * 1e6 / rate)));
    if (silentWake_.wait_until(lock, due, [this] { return silentStop_; })) break;
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    float* out[2] = {left.data(), right.data()};
    lastPullUs_.store(SteadyNowUs(), std::memory_order_relaxed);
    Process(SilentPeriodFrames, 0, nullptr, 2, out);
  }
}

int FluidSynthBackend::AudioCallback(void* data, int len, int nfx, float* fx[], int nout, float* out[]) {
  auto* self = static_cast<FluidSynthBackend*>(data);
  if (!self->realTime_.load(std::memory_order_relaxed)) {
    int policy = 0;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &policy, &param) == 0 && policy == SCHED_FIFO) self->realTime_ = true;
  }
  self->FollowTheDevice(len);
  return self->Process(len, nfx, fx, nout, out);
}

// A sound card's clock is not quite the steady clock, and its driver pulls in bursts: the mapping
// of frames to steady time follows the pulls. The driver pulls a period when the server has room
// for it, so the frames it asks for are due about then, give or take the server's own steps. The
// first pull anchors the mapping; the next ones are averaged in, all alike, until the mapping holds
// a few dozen; from then on it follows slowly (a sound card's drift, not one late pull). Connecting
// to a sound server takes tens of milliseconds: a mapping that started from before then and only
// followed slowly played the first notes of a piece progressively early. A gap far beyond the
// buffer (the stream ran dry and started again) anchors anew.
void FluidSynthBackend::FollowTheDevice(int len) {
  constexpr int SettlingPulls = 32;
  const std::int64_t now = SteadyNowUs();
  lastPullUs_.store(now, std::memory_order_relaxed);
  const std::int64_t frame = frames_.load(std::memory_order_relaxed);
  const std::int64_t framesUs = std::int64_t(double(frame) * 1e6 / options_.SampleRate);
  const std::int64_t anchor = anchorUs_.load(std::memory_order_relaxed);
  const std::int64_t error = now - (anchor + framesUs);
  const std::int64_t bufferUs = std::int64_t(double(len) * 1e6 / options_.SampleRate);
  if (pulls_ == 0 || error > 4 * bufferUs + 20'000 || error < -(4 * bufferUs + 20'000)) {
    anchorUs_.store(now - framesUs, std::memory_order_relaxed);
    pulls_ = 1;
    steadyPulls_.store(0, std::memory_order_release);
    return;
  }
  steadyPulls_.fetch_add(1, std::memory_order_release);
  if (pulls_ < SettlingPulls) ++pulls_;
  anchorUs_.store(anchor + error / (pulls_ < SettlingPulls ? pulls_ : 64), std::memory_order_relaxed);
}

std::int64_t FluidSynthBackend::ClockUs() const {
  if (!live_) return std::int64_t(double(frames_.load()) * 1e6 / options_.SampleRate);
  return anchorUs_.load() + std::int64_t(double(frames_.load()) * 1e6 / options_.SampleRate);
}

std::int64_t FluidSynthBackend::LatencyUs() const {
  // What the server says, once it has; until then what was asked of it.
  if (pulse_ && pulse_->LatencyUs() > 0) return pulse_->LatencyUs();
  return latencyUs_.load(std::memory_order_relaxed);
}

bool FluidSynthBackend::RealTime() const { return pulse_ ? pulse_->RealTime() : realTime_.load(); }

std::int64_t FluidSynthBackend::FrameOf(std::int64_t timeUs) const {
  const std::int64_t origin = live_ ? anchorUs_.load(std::memory_order_relaxed) : 0;
  return std::llround(double(timeUs - origin) * options_.SampleRate / 1e6);
}

bool FluidSynthBackend::Alive() const {
  if (!running_.load()) return !live_;  // offline, or not opened: nothing to lose
  // A device pulls a period every few milliseconds once it plays; three seconds of silence mean it
  // went away. A sound server may take up to two seconds to start asking (an idle sink wakes at the
  // end of the sleep it began before our stream came).
  return SteadyNowUs() - lastPullUs_.load() < 3'000'000;
}

bool FluidSynthBackend::WaitUntilPlaying(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (running_.load() && steadyPulls_.load(std::memory_order_acquire) < 8) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return running_.load();
}

void FluidSynthBackend::Load() {
  const std::int64_t start = SteadyNowUs();
  // No reset: it would select program 0 on every channel, and read its samples.
  const int id = noSoundFont_ ? FLUID_FAILED : fluid_synth_sfload(synth_, options_.SoundFont.c_str(), 0);
  const bool loaded = id != FLUID_FAILED;
  soundFontReadUs_.fetch_add(SteadyNowUs() - start, std::memory_order_relaxed);
  if (loaded) {
    std::lock_guard pin(pinMutex_);
    fontId_ = id;
    for (int program = 0; program < 128; ++program)
      if (readAfterLoad_.test(std::size_t(program))) ReadProgramLocked(program);
    readAfterLoad_.reset();
  }
  // The shipped measurements are read meanwhile: the first note is in tune.
  std::shared_ptr<CalibrationStore> store;
  {
    std::lock_guard lock(mutex_);
    store = store_;
  }
  if (loaded && store) store->WaitReady();
  {
    std::lock_guard lock(mutex_);
    // Without a usable soundfont nothing was loaded, and that was said at the opening (the window
    // may have taken that notice already): the refusal is only for a soundfont that was tried.
    if (!loaded && !noSoundFont_ && notice_.empty())
      notice_ = SoundFontLoadMessage(options_.SoundFont, SoundFontRefusedReason);
    loaded_ = loaded;
  }
  ready_.store(true, std::memory_order_release);
  // What the soundfont and its measurements have to say can be taken from now on.
  NoticeWaiting();
}

bool FluidSynthBackend::WaitUntilLoaded() {
  {
    // The window's thread and a thread preparing a piece may both wait: one joins, the other waits
    // for it.
    std::lock_guard joining(loaderJoin_);
    if (loader_.joinable()) loader_.join();
  }
  std::lock_guard lock(mutex_);
  return loaded_;
}

void FluidSynthBackend::ReadProgram(int program) {
  if (!synth_ || program < 0 || program > 127 || ProgramRead(program)) return;
  std::lock_guard pin(pinMutex_);
  ReadProgramLocked(program);
}

bool FluidSynthBackend::ProgramRead(int program) const {
  return program >= 0 && program < 128 && samples_[std::size_t(program)].load(std::memory_order_acquire) == Read;
}

void FluidSynthBackend::ReadProgramLocked(int program) {
  auto& samples = samples_[std::size_t(program)];
  if (samples.load(std::memory_order_acquire) != NotRead) return;
  if (fontId_ < 0) {
    readAfterLoad_.set(std::size_t(program));
    return;
  }
  // The preset that a program change will select: the program in bank 0, else (as FluidSynth
  // substitutes) the first preset of bank 0; none, nothing to read.
  fluid_sfont_t* font = fluid_synth_get_sfont_by_id(synth_, fontId_);
  int preset = program;
  if (font && !fluid_sfont_get_preset(font, 0, preset)) preset = 0;
  bool read = true;
  if (font && fluid_sfont_get_preset(font, 0, preset)) {
    const std::int64_t start = SteadyNowUs();
    // The synthesizer is locked while the samples are read: the audio thread, which takes the
    // dispatch lock only when it is free, goes on sounding what plays, and applies the messages once
    // the samples are in.
    std::lock_guard dispatch(dispatchMutex_);
    read = fluid_synth_pin_preset(synth_, fontId_, 0, preset) == FLUID_OK;
    soundFontReadUs_.fetch_add(SteadyNowUs() - start, std::memory_order_relaxed);
  }
  samples.store(read ? Read : Unreadable, std::memory_order_release);
  if (!read && pinNotice_.empty())
    pinNotice_ = "Les sons de l'instrument " + std::to_string(program + 1) + " n'ont pu être lus dans la banque de sons " +
                 options_.SoundFont + " : ses notes restent muettes";
}

// The audio thread's side: a program change waiting for its samples is applied once they are read,
// before the channel's next note; a note whose program cannot be read is not played.
bool FluidSynthBackend::ProgramReady(int channel) {
  int& waiting = waitingProgram_[std::size_t(channel)];
  if (waiting < 0) return true;
  if (samples_[std::size_t(waiting)].load(std::memory_order_acquire) != Read) return false;
  fluid_synth_program_change(synth_, channel, waiting);
  waiting = -1;
  return true;
}

void FluidSynthBackend::Send(std::uint32_t packed) {
  if (!synth_) return;
  Push({packed, AtOnce, generation_.load()});
}

void FluidSynthBackend::SendAt(std::uint32_t packed, std::int64_t timeUs) {
  if (!synth_) return;
  Push({packed, timeUs, generation_.load()});
}

// Messages before the soundfont has loaded wait in the queue, in order, and play once it has.
// A full queue waits for the audio thread, a little; where it does not drain (the device is gone),
// the message is dropped, except the all-notes-off, which FluidSynth takes directly so that no note
// is left sounding.
bool FluidSynthBackend::Push(const Event& event) {
  std::lock_guard lock(sendMutex_);
  // Here, and not where the message is applied, since asking may wait for the measuring thread:
  // the audio thread never does.
  if (calibration_) calibration_->AskFor(event.Packed);
  const std::uint32_t kind = event.Packed & 0xF0;
  const int channel = int(event.Packed & 0x0F);
  if (kind == 0xC0) sentProgram_[std::size_t(channel)] = int((event.Packed >> 8) & 0x7F);
  // The samples a note needs are read before it is queued, on this thread.
  if (kind == 0x90 && ((event.Packed >> 16) & 0x7F) != 0) ReadProgram(sentProgram_[std::size_t(channel)]);
  for (int waited = 0;; ++waited) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) < QueueSize) {
      queue_[tail % QueueSize] = event;
      tail_.store(tail + 1, std::memory_order_release);
      return true;
    }
    const bool draining = live_ ? Alive() : false;
    if (!draining || waited >= 2'000) break;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  if ((event.Packed & 0xF0) == 0xB0 && ((event.Packed >> 8) & 0x7F) == 123) {
    fluid_synth_all_notes_off(synth_, int(event.Packed & 0x0F));
  }
  return false;
}

void FluidSynthBackend::SendSysEx(std::span<const std::uint8_t> message) { PushSysEx(message, AtOnce); }

void FluidSynthBackend::SendSysExAt(std::span<const std::uint8_t> message, std::int64_t timeUs) {
  PushSysEx(message, timeUs);
}

// A free buffer is taken here, on the sender's side; the audio thread only gives it back. When all
// are taken the sender waits for the audio thread a little, as for a full queue.
void FluidSynthBackend::PushSysEx(std::span<const std::uint8_t> message, std::int64_t timeUs) {
  if (!synth_ || !IsSysExMessage(message) || message.size() > MaxSysExBytes) return;
  for (int waited = 0;; ++waited) {
    for (std::uint32_t slot = 0; slot < SysExSlots; ++slot) {
      SysExSlot& buffer = (*sysEx_)[slot];
      bool free = false;
      if (!buffer.Busy.compare_exchange_strong(free, true, std::memory_order_acquire)) continue;
      std::copy(message.begin(), message.end(), buffer.Bytes.begin());
      buffer.Size = message.size();
      const std::uint32_t packed = 0xF0u | (slot << 8);
      if (!Push({packed, timeUs, generation_.load()})) ReleaseSysEx(packed);
      return;
    }
    const bool draining = live_ ? Alive() : false;
    if (!draining || waited >= 2'000) return;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

void FluidSynthBackend::ReleaseSysEx(std::uint32_t packed) {
  (*sysEx_)[(packed >> 8) % SysExSlots].Busy.store(false, std::memory_order_release);
}

void FluidSynthBackend::DropScheduled() { generation_.fetch_add(1); }

void FluidSynthBackend::TakeQueued() {
  const std::size_t tail = tail_.load(std::memory_order_acquire);
  std::size_t head = head_.load(std::memory_order_relaxed);
  while (head != tail && pending_.size() < pending_.capacity()) {
    pending_.push_back(queue_[head % QueueSize]);
    ++head;
  }
  head_.store(head, std::memory_order_release);
}

// Applies, in the order they were sent, the messages due before the chunk that starts at
// chunkStart; those dropped since they were sent go.
void FluidSynthBackend::ApplyDue(std::int64_t chunkStart) {
  const std::uint32_t generation = generation_.load(std::memory_order_acquire);
  const std::int64_t nearest = chunkStart + ChunkFrames / 2;  // due when nearer this chunk than the next
  int applied = 0;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    const Event& e = pending_[i];
    const bool dropped = e.TimeUs != AtOnce && e.Generation != generation;
    if (dropped) {
      if (IsSysExEvent(e.Packed)) ReleaseSysEx(e.Packed);
      continue;
    }
    const bool due = e.TimeUs == AtOnce || FrameOf(e.TimeUs) < nearest;
    if (due && applied < MaxMessagesPerChunk) {
      Dispatch(e.Packed, chunkStart);
      ++applied;
      continue;
    }
    // Not due, or beyond what one chunk takes: it keeps its place in the order.
    pending_[kept++] = e;
  }
  pending_.resize(kept);
}

int FluidSynthBackend::Process(int len, int nfx, float* fx[], int nout, float* out[]) {
  constexpr int kMaxOut = 8;
  nout = std::min(nout, kMaxOut);
  nfx = std::min(nfx, kMaxOut);
  // While the soundfont loads, the synthesizer is locked by the loading, for a second or more: a live
  // device gets silence meanwhile, on time, rather than a callback that waits (a sound server that
  // waits that long for its data may never ask again).
  if (live_ && !ready_.load(std::memory_order_acquire)) {
    for (int i = 0; i < nout; ++i) std::fill(out[i], out[i] + len, 0.0f);
    for (int i = 0; i < nfx; ++i) std::fill(fx[i], fx[i] + len, 0.0f);
    frames_.store(frames_.load(std::memory_order_relaxed) + len, std::memory_order_release);
    return FLUID_OK;
  }
  TakeQueued();
  // The calibration may be switching over on another thread: the messages then wait a chunk.
  std::unique_lock lock(dispatchMutex_, std::try_to_lock);
  const bool canApply = lock.owns_lock() && ready_.load(std::memory_order_acquire) && loaded_;
  // Measurements that arrived since the last period serve the notes of this one.
  if (canApply && calibration_) calibration_->Refresh();
  // Program changes whose samples were read since.
  if (canApply)
    for (int channel = 0; channel < 16; ++channel) ProgramReady(channel);
  for (int done = 0; done < len; done += ChunkFrames) {
    const int n = std::min(ChunkFrames, len - done);
    if (canApply) {
      ApplyDue(frames_.load(std::memory_order_relaxed));
      if (pending_.size() < pending_.capacity()) TakeQueued();
    }
    float* o[kMaxOut];
    float* f[kMaxOut];
    for (int i = 0; i < nout; ++i) o[i] = out[i] + done;
    int fxCount = nfx;
    if (nfx > 0) {
      for (int i = 0; i < nfx; ++i) f[i] = fx[i] + done;
    } else if (nout >= 2) {
      // No effect buffers: reverb and chorus are mixed into the dry ones.
      f[0] = o[0];
      f[1] = o[1];
      f[2] = o[0];
      f[3] = o[1];
      fxCount = 4;
    }
    fluid_synth_process(synth_, n, fxCount, f, nout, o);
    if (nfx == 0 && nout >= 2) limiter_.Process(o[0], o[1], n);
    frames_.store(frames_.load(std::memory_order_relaxed) + n, std::memory_order_release);
  }
  return FLUID_OK;
}

void FluidSynthBackend::Dispatch(std::uint32_t packed, std::int64_t frame) {
  AppliedMessageObserver* observer = observer_.load(std::memory_order_acquire);
  if (IsSysExEvent(packed)) {
    const SysExSlot& buffer = (*sysEx_)[(packed >> 8) % SysExSlots];
    // FluidSynth takes the message without its F0 and F7.
    if (!ResetsTheSynthesizer(std::span(buffer.Bytes.data(), buffer.Size)))
      fluid_synth_sysex(synth_, reinterpret_cast<const char*>(buffer.Bytes.data()) + 1, int(buffer.Size) - 2, nullptr,
                        nullptr, nullptr, 0);
    if (observer) observer->AppliedSysEx(std::span(buffer.Bytes.data(), buffer.Size), frame);
    ReleaseSysEx(packed);
    return;
  }
  const int status = static_cast<int>(packed & 0xFF);
  const int data1 = static_cast<int>((packed >> 8) & 0x7F);
  const int data2 = static_cast<int>((packed >> 16) & 0x7F);
  const int channel = status & 0x0F;
  switch (status & 0xF0) {
    case 0x80: fluid_synth_noteoff(synth_, channel, data1); break;
    case 0x90:
      if (data2 > 0 && !ProgramReady(channel)) return;  // its samples could not be read: silenced
      fluid_synth_noteon(synth_, channel, data1, data2);
      if (calibration_ && data2 > 0) calibration_->NoteStarted(channel, data1, data2);
      break;
    case 0xA0: fluid_synth_key_pressure(synth_, channel, data1, data2); break;
    case 0xB0:
      // Every channel plays bank 0, whose samples are read ahead: another bank's would be read here.
      if (data1 != 0 && data1 != 32) fluid_synth_cc(synth_, channel, data1, data2);
      break;
    case 0xC0:
      waitingProgram_[std::size_t(channel)] = data1;
      ProgramReady(channel);
      break;
    case 0xD0: fluid_synth_channel_pressure(synth_, channel, data1); break;
    case 0xE0: fluid_synth_pitch_bend(synth_, channel, ExactFluidBend(data1 | (data2 << 7))); break;
    default: break;  // not a channel message
  }
  if (calibration_) calibration_->Observe(packed);
  if (observer) observer->Applied(packed, frame);
}

void FluidSynthBackend::WaitForCalibration(int program) {
  if (!WaitUntilLoaded() || !calibration_) return;
  calibration_->WaitForPrograms(program);
}

bool FluidSynthBackend::CalibrationOn() const { return calibration_ && calibration_->Enabled(); }

void FluidSynthBackend::SetCalibration(bool on) {
  options_.Calibration = on;
  if (!calibration_) return;
  const bool wanted = on && options_.CalibrationAllowed;
  std::lock_guard lock(mutex_);
  if (wanted && !store_) {
    store_ = std::make_shared<CalibrationStore>(
        options_.SoundFont, CalibrationStore::Folders{options_.CacheFolder, options_.ShippedFolder});
    // The store may have spoken before it was listened to: asked once more after.
    store_->OnNotice([this] { NoticeWaiting(); });
    NoticeWaiting();
  }
  // The senders ask through the calibration, and the audio thread dispatches through it: both
  // wait for the switch.
  std::lock_guard sending(sendMutex_);
  std::lock_guard dispatch(dispatchMutex_);
  calibration_->SetStore(wanted ? store_ : nullptr);
}

void FluidSynthBackend::PrepareKeys(int program, const std::bitset<128>& keys) {
  if (!WaitUntilLoaded()) return;
  ReadProgram(program);
  if (!calibration_) return;
  calibration_->WaitForKeys(program, keys);
}

int FluidSynthBackend::KeysToLearn(int program, const std::bitset<128>& keys) {
  if (!WaitUntilLoaded() || !calibration_ || !calibration_->Enabled()) return 0;
  std::shared_ptr<CalibrationStore> store;
  {
    std::lock_guard lock(mutex_);
    store = store_;
  }
  return store ? store->MissingKeys(program, keys) : 0;
}

bool FluidSynthBackend::PrepareToPlay(int program, int voices, const std::bitset<128>& keys,
                                      const std::function<void(int)>& announce, std::chrono::milliseconds limit) {
  if (!WaitUntilLoaded()) return true;
  ReadProgram(program);
  if (!calibration_) return true;
  std::shared_ptr<CalibrationStore> store;
  {
    std::lock_guard lock(mutex_);
    store = store_;
  }
  if (!store || !calibration_->Enabled()) return true;
  if (const int missing = store->MissingKeys(program, keys); missing > 0) {
    if (announce) announce(missing);
    store->WaitKeys(program, keys);
  }
  // The audio thread takes the new measurements at its next period; the piece waits for them.
  const std::uint64_t wanted = store->Generation();
  const auto end = std::chrono::steady_clock::now() + limit;
  const auto inForce = [&] {
    const std::uint64_t applied = calibration_->AppliedGeneration();
    if (applied == ~std::uint64_t{0} || applied < wanted) return false;
    for (int channel = 0; channel < std::min(voices, 16); ++channel)
      if (calibration_->AppliedProgram(channel) != program) return false;
    return true;
  };
  while (!inForce()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

void FluidSynthBackend::RequestKeys(int program, const std::bitset<128>& keys) {
  std::lock_guard lock(mutex_);
  if (store_ && calibration_ && calibration_->Enabled()) store_->RequestKeys(program, keys);
}

void FluidSynthBackend::StopMeasuring() {
  std::lock_guard lock(mutex_);
  if (store_) store_->Stop();
}

std::string FluidSynthBackend::TakeNotice() {
  std::lock_guard lock(mutex_);
  std::string notice = std::exchange(notice_, std::string());
  if (notice.empty()) {
    std::lock_guard pin(pinMutex_);
    notice = std::exchange(pinNotice_, std::string());
  }
  if (notice.empty() && loaded_ && store_ && calibration_ && calibration_->Enabled() && ready_.load())
    notice = store_->TakeNotice();
  return notice;
}

void FluidSynthBackend::Render(float* left, float* right, int frames) {
  if (!synth_ || live_) return;
  std::fill(left, left + frames, 0.0f);
  std::fill(right, right + frames, 0.0f);
  float* out[2] = {left, right};
  Process(frames, 0, nullptr, 2, out);
}

void FluidSynthBackend::Close() {
  {
    std::lock_guard joining(loaderJoin_);
    if (loader_.joinable()) loader_.join();
  }
  if (audio_) delete_fluid_audio_driver(audio_);
  pulse_.reset();
  if (silent_.joinable()) {
    {
      std::lock_guard lock(silentMutex_);
      silentStop_ = true;
    }
    silentWake_.notify_all();
    silent_.join();
  }
  running_ = false;
  live_ = false;
  realTime_ = false;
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
  soundFontReadUs_ = 0;
  {
    std::lock_guard pin(pinMutex_);
    fontId_ = -1;
    readAfterLoad_.reset();
    pinNotice_.clear();
    for (auto& samples : samples_) samples.store(NotRead);
  }
  pending_.clear();
  head_ = tail_ = 0;
  for (SysExSlot& buffer : *sysEx_) buffer.Busy.store(false);
  notice_.clear();
}

}  // namespace sonavel
