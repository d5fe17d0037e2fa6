// The key errors of every program of one soundfont, measured on a thread of their own the first
// time a program is asked for, and kept in the cache folder. Nothing here ever waits for a
// measurement except Wait, meant for offline rendering.
#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "midi/devices/calibration/calibration_cache.h"

namespace sonavel {

class CalibrationStore {
 public:
  // cacheFolder empty: no cache file, measurements live as long as the store.
  CalibrationStore(std::string soundfont, std::filesystem::path cacheFolder);
  ~CalibrationStore();
  CalibrationStore(const CalibrationStore&) = delete;
  CalibrationStore& operator=(const CalibrationStore&) = delete;

  // Queues program (0..127) for measurement unless it is known or queued already.
  void Request(int program);
  // Gives the errors of program, measured elsewhere (a test that measured only the keys it plays).
  void Provide(int program, ProgramErrors errors);
  // The errors of program, or null while it is not measured yet.
  std::shared_ptr<const ProgramErrors> Find(int program) const;
  // Requests program and waits for its measurement.
  std::shared_ptr<const ProgramErrors> Wait(int program);
  // Grows by one every time a program's errors become known.
  std::uint64_t Generation() const { return generation_.load(std::memory_order_acquire); }
  // The programs measured since the store was made (not read from the cache).
  int Measured() const { return measured_.load(); }
  const std::filesystem::path& CacheFile() const { return cacheFile_; }

 private:
  void Work();

  std::string soundfont_;
  std::optional<SoundfontIdentity> identity_;
  std::filesystem::path cacheFile_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  ProgramTable known_;
  std::array<bool, 128> queued_{};
  std::deque<int> queue_;
  bool stop_ = false;
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint64_t> generation_{0};
  std::atomic<int> measured_{0};
  std::thread worker_;
};

// Off when the environment variable SONAVEL_CALIBRATION is "0".
bool CalibrationWantedByEnvironment();

}  // namespace sonavel
