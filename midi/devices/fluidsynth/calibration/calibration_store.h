// The layer errors of every program of one soundfont. The measurements shipped with the program are
// used when the soundfont's content matches them; anything else is measured on threads of their
// own, the keys a tablature needs first, and kept in the cache folder. Nothing here ever waits for
// a measurement except the Wait calls, meant for offline rendering and for the soundfont loader.
#pragma once
#include <array>
#include <atomic>
#include <bitset>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "midi/devices/fluidsynth/calibration/calibration_cache.h"
#include "midi/devices/fluidsynth/calibration/offline_fluid.h"
#include "midi/devices/fluidsynth/calibration/sample_zones.h"

namespace sonavel {

// The nice value of the threads that measure: below everything a user runs.
inline constexpr int MeasuringNice = 10;
// Gives the calling thread that nice value.
void LowerThisThreadsPriority();

using KeySet = std::bitset<128>;

class CalibrationStore {
 public:
  struct Folders {
    std::filesystem::path Cache;    // empty: measurements live as long as the store
    std::filesystem::path Shipped;  // the measurements installed with the program; empty: none
  };
  CalibrationStore(std::string soundfont, Folders folders);
  ~CalibrationStore();
  CalibrationStore(const CalibrationStore&) = delete;
  CalibrationStore& operator=(const CalibrationStore&) = delete;

  // Queues every key of program (0..127) not known yet for measurement.
  void Request(int program);
  // Queues keys of program ahead of whole programs (the opening columns of a playback).
  void RequestKeys(int program, const KeySet& keys);
  // Gives the errors of program, measured elsewhere (a test that measured only the keys it plays).
  void Provide(int program, ProgramErrors errors);
  // The errors of program, or null while none of its keys is known.
  std::shared_ptr<const ProgramErrors> Find(int program) const;
  // Find without ever waiting (the synthesis context): false, errors untouched, when another
  // thread holds the store at that moment.
  bool TryFind(int program, std::shared_ptr<const ProgramErrors>& errors) const;
  // Requests program and waits for every key of it.
  std::shared_ptr<const ProgramErrors> Wait(int program);
  // Measures the keys of program not known yet at once, in parallel on every core, and waits.
  std::shared_ptr<const ProgramErrors> WaitKeys(int program, const KeySet& keys);
  // Ends the measurements under way within a fraction of a second, and every wait for them; what
  // was measured whole is kept. Nothing is measured after it.
  void Stop();
  // How many of keys of program are not known yet (after the store is ready).
  int MissingKeys(int program, const KeySet& keys);
  // Waits until the soundfont is identified and the shipped measurements and cache are read.
  void WaitReady();
  // Whether every key of program is known (nothing left to measure).
  bool Complete(int program) const;
  // Grows by one every time errors become known.
  std::uint64_t Generation() const { return generation_.load(std::memory_order_acquire); }
  // The keys measured since the store was made (not read from a file).
  int MeasuredKeys() const { return measuredKeys_.load(); }
  // Whether the shipped measurements matched the soundfont.
  bool Shipped() const;
  // What the user should be told about the measurements once (in French), empty when nothing; the
  // text is handed out only once.
  std::string TakeNotice();
  // Called, on the store's thread, each time TakeNotice gets something new (see
  // MidiBackend::OnNotice).
  void OnNotice(std::function<void()> listener);
  std::filesystem::path CacheFile() const;

 private:
  struct Job {
    int Program = 0;
    KeySet Keys;
    bool Urgent = false;  // keys a tablature needs now
  };
  void Work();
  void Identify();
  KeySet Missing(int program, const KeySet& keys) const;  // mutex held
  void Merge(int program, const std::array<KeyError, 128>& measured, const KeySet& keys);
  // Once every key of program is known: one figure per sample zone, agreed by its keys (the
  // worker's own, with its synthesizer).
  void AgreeZonesOf(int program, OfflineFluid& synth);
  void Save();
  // Calls the listener when a notice waits (neither lock held).
  void NoticeWaiting();

  std::string soundfont_;
  Folders folders_;
  std::optional<SoundfontIdentity> identity_;
  std::filesystem::path cacheFile_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  ProgramTable known_;
  std::deque<Job> queue_;
  std::array<bool, 128> busy_{};  // being measured by the worker
  bool ready_ = false;
  bool shipped_ = false;
  std::string notice_;
  std::function<void()> noticeListener_;
  bool saveFailureSaid_ = false;
  bool stop_ = false;
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint64_t> generation_{0};
  std::atomic<int> measuredKeys_{0};
  std::mutex saving_;
  // The soundfont's zones, read by the worker when it first agrees a program's (null: unreadable).
  std::optional<std::optional<SampleZones>> zones_;
  std::thread worker_;
};

}  // namespace sonavel
