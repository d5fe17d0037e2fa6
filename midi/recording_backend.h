// A MIDI backend that keeps every message with the time it takes effect: the time it was sent, or
// its stamp when it was handed over ahead of time. For tests, measurements and the output
// "recording".
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "midi/midi_backend.h"

namespace sonavel {

class RecordingBackend : public MidiBackend {
 public:
  struct Event {
    std::uint32_t Packed;
    std::int64_t TimeNs;  // from the clock below: the stamp, or the sending time if later
    bool Stamped = false;
    // A system-exclusive message, whole (Packed is then 0xF0).
    std::vector<std::uint8_t> SysEx = {};
  };
  using Clock = std::function<std::int64_t()>;

  // outputs: what OutputCount reports; openResult: what OpenDefault returns.
  explicit RecordingBackend(int outputs = 1, int openResult = 0);

  int OutputCount() override { return outputs_; }
  int OpenDefault() override;
  void Send(std::uint32_t packed) override;
  void Close() override { closed_ = true; }
  void SendAt(std::uint32_t packed, std::int64_t timeUs) override;
  void SendSysEx(std::span<const std::uint8_t> message) override;
  void SendSysExAt(std::span<const std::uint8_t> message, std::int64_t timeUs) override;
  bool Schedules() const override { return schedules_; }
  std::int64_t ClockUs() const override { return clock_() / 1000; }
  std::int64_t LatencyUs() const override { return latencyUs_; }
  // Forgets the stamped messages whose time has not come on the clock.
  void DropScheduled() override;

  // Makes the output keep stamps as a scheduling output does (playback then hands messages over
  // ahead of time), with a stated latency.
  void SetScheduling(bool schedules, std::int64_t latencyUs = 0) {
    schedules_ = schedules;
    latencyUs_ = latencyUs;
  }
  int Dropped() const { return dropped_; }
  // Replaces the steady clock, e.g. with a test's fake clock.
  void SetClock(Clock clock) { clock_ = std::move(clock); }
  const std::vector<Event>& Events() const { return events_; }
  // The messages as bytes (2 or 3 per short message, by status; a system-exclusive one whole).
  std::vector<std::uint8_t> Bytes() const;
  void Clear() { events_.clear(); }
  bool Opened() const { return opened_; }
  bool Closed() const { return closed_; }

 private:
  int outputs_;
  int openResult_;
  bool opened_ = false;
  bool closed_ = false;
  bool schedules_ = false;
  std::int64_t latencyUs_ = 0;
  int dropped_ = 0;
  Clock clock_;
  std::vector<Event> events_;
};

}  // namespace sonavel
