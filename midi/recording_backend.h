// A MIDI backend that keeps every message with the time it was sent: for tests and measurements.
#pragma once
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
    std::int64_t TimeNs;  // from the clock below
  };
  using Clock = std::function<std::int64_t()>;

  // outputs: what OutputCount reports; openResult: what OpenDefault returns.
  explicit RecordingBackend(int outputs = 1, int openResult = 0);

  int OutputCount() override { return outputs_; }
  int OpenDefault() override;
  void Send(std::uint32_t packed) override;
  void Close() override { closed_ = true; }

  // Replaces the steady clock, e.g. with a test's fake clock.
  void SetClock(Clock clock) { clock_ = std::move(clock); }
  const std::vector<Event>& Events() const { return events_; }
  // The messages as bytes (2 or 3 per message, by status).
  std::vector<std::uint8_t> Bytes() const;
  void Clear() { events_.clear(); }
  bool Opened() const { return opened_; }
  bool Closed() const { return closed_; }

 private:
  int outputs_;
  int openResult_;
  bool opened_ = false;
  bool closed_ = false;
  Clock clock_;
  std::vector<Event> events_;
};

}  // namespace sonavel
