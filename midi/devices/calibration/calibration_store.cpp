/*
 * Keeps the measured key errors of one soundfont's programs, filled from the cache file at
 * construction and by one worker thread that the first Request starts. Requests pass through
 * queue_ and queued_ under mutex_. The worker measures one program at a time outside the lock,
 * then stores it in known_, bumps generation_, wakes waiters on changed_ and saves a copy of the
 * whole table. The destructor stops the worker and joins it.
 */
#include "midi/devices/calibration/calibration_store.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace sonavel {

bool CalibrationWantedByEnvironment() {
  const char* value = std::getenv("SONAVEL_CALIBRATION");
  // Unset, or any value other than "0", means calibration is on.
  return value == nullptr || std::strcmp(value, "0") != 0;
}

CalibrationStore::CalibrationStore(std::string soundfont, std::filesystem::path cacheFolder)
    : soundfont_(std::move(soundfont)), identity_(SoundfontIdentity::Of(soundfont_)) {
  // Without a readable soundfont or a cache folder, cacheFile_ stays empty and Work never saves.
  if (identity_ && !cacheFolder.empty()) {
    cacheFile_ = CacheFileFor(cacheFolder, *identity_);
    known_ = LoadCalibrationCache(cacheFile_, *identity_);
  }
}

CalibrationStore::~CalibrationStore() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    stopping_ = true;
    // stopping_ is polled by MeasureProgram before each key, so the worker drops its current
    // program and join does not wait out a whole measurement; stop_ also releases any Wait.
    queue_.clear();
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void CalibrationStore::Request(int program) {
  if (program < 0 || program > 127) return;
  std::lock_guard lock(mutex_);
  const auto p = std::size_t(program);
  // A program that is known or already queued is not queued twice, and nothing is queued after the
  // destructor has begun.
  if (known_[p] || queued_[p] || stop_) return;
  queued_[p] = true;
  queue_.push_back(program);
  // The worker starts on the first request and lives until the destructor joins it.
  if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
  changed_.notify_all();
}

void CalibrationStore::Provide(int program, ProgramErrors errors) {
  if (program < 0 || program > 127) return;
  {
    std::lock_guard lock(mutex_);
    known_[std::size_t(program)] = std::make_shared<const ProgramErrors>(std::move(errors));
  }
  generation_.fetch_add(1, std::memory_order_acq_rel);
  changed_.notify_all();
}

std::shared_ptr<const ProgramErrors> CalibrationStore::Find(int program) const {
  if (program < 0 || program > 127) return nullptr;
  std::lock_guard lock(mutex_);
  return known_[std::size_t(program)];
}

std::shared_ptr<const ProgramErrors> CalibrationStore::Wait(int program) {
  if (program < 0 || program > 127) return nullptr;
  Request(program);
  std::unique_lock lock(mutex_);
  const auto p = std::size_t(program);
  // Also wakes when the worker clears queued_ without a result (the synthesizer could not load),
  // and then returns null.
  changed_.wait(lock, [&] { return known_[p] || stop_ || !queued_[p]; });
  return known_[p];
}

void CalibrationStore::Work() {
  // The measuring synthesizer is this thread's own: the one that plays is never touched here. The
  // thread yields to the audio thread of the playing synthesizer (Linux: a nice value per thread).
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
  std::unique_ptr<OfflineFluid> synth;
  for (;;) {
    int program = -1;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      program = queue_.front();
      queue_.pop_front();
    }
    // Made on first need and freed when the queue runs dry, so a burst of requests shares one
    // loaded soundfont.
    if (!synth) synth = std::make_unique<OfflineFluid>(soundfont_, 44100.0, false);
    std::shared_ptr<const ProgramErrors> errors;
    if (synth->Ok())
      errors = std::make_shared<ProgramErrors>(
          MeasureProgram(*synth, program, 0, 127, [this] { return stopping_.load(); }));
    // A cancelled measurement is incomplete: it is neither stored nor saved.
    if (stopping_) return;
    ProgramTable snapshot;
    {
      std::lock_guard lock(mutex_);
      queued_[std::size_t(program)] = false;
      if (!errors) {
        changed_.notify_all();
        continue;
      }
      known_[std::size_t(program)] = errors;
      // The table is copied under the lock so the cache file is written without holding mutex_.
      snapshot = known_;
    }
    ++measured_;
    generation_.fetch_add(1, std::memory_order_acq_rel);
    changed_.notify_all();
    if (!cacheFile_.empty() && identity_) SaveCalibrationCache(cacheFile_, *identity_, snapshot);
    // The measuring synthesizer holds a whole copy of the soundfont: let it go when idle.
    bool idle = false;
    {
      std::lock_guard lock(mutex_);
      idle = queue_.empty();
    }
    if (idle) synth.reset();
  }
}

}  // namespace sonavel
