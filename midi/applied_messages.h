// What a synthesizer applied, and when: the seam through which tests and benchmarks see the
// messages that took effect on the audio thread, without the synthesizer keeping anything for them.
#pragma once
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

namespace sonavel {

class AppliedMessageObserver {
 public:
  virtual ~AppliedMessageObserver() = default;
  // Called on the audio thread for each message applied, in the order applied, with the first
  // frame of the block it was applied before. It runs in the middle of the audio: it must neither
  // allocate, lock nor wait.
  virtual void Applied(std::uint32_t packed, std::int64_t frame) = 0;
  // A system-exclusive message, whole (F0 ... F7), valid only during the call.
  virtual void AppliedSysEx(std::span<const std::uint8_t> message, std::int64_t frame) = 0;
};

// Keeps the first messages applied, up to a capacity fixed beforehand, for another thread to read:
// what tests and benchmarks install.
class AppliedMessageLog : public AppliedMessageObserver {
 public:
  struct Entry {
    std::uint32_t Packed;  // 0xF0 for a system-exclusive message
    std::int64_t Frame;
    std::uint32_t SysExBytes = 0;  // the whole length of a system-exclusive message
  };
  explicit AppliedMessageLog(std::size_t capacity) : entries_(capacity) {}

  void Applied(std::uint32_t packed, std::int64_t frame) override { Keep({packed, frame, 0}); }
  void AppliedSysEx(std::span<const std::uint8_t> message, std::int64_t frame) override {
    Keep({0xF0, frame, std::uint32_t(message.size())});
  }
  // The entries kept so far.
  std::vector<Entry> Entries() const {
    const std::size_t n = count_.load(std::memory_order_acquire);
    return {entries_.begin(), entries_.begin() + std::ptrdiff_t(n)};
  }

 private:
  void Keep(const Entry& entry) {
    const std::size_t n = count_.load(std::memory_order_relaxed);
    if (n >= entries_.size()) return;
    entries_[n] = entry;
    count_.store(n + 1, std::memory_order_release);
  }
  std::vector<Entry> entries_;
  std::atomic<std::size_t> count_{0};
};

}  // namespace sonavel
