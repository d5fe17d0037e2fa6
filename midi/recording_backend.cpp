#include "midi/recording_backend.h"

namespace sonavel {

RecordingBackend::RecordingBackend(int outputs, int openResult)
    : outputs_(outputs), openResult_(openResult), clock_([] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
      }) {
  events_.reserve(1 << 16);
}

int RecordingBackend::OpenDefault() {
  opened_ = openResult_ == 0;
  return openResult_;
}

void RecordingBackend::Send(std::uint32_t packed) { events_.push_back({packed, clock_(), false}); }

void RecordingBackend::SendAt(std::uint32_t packed, std::int64_t timeUs) {
  events_.push_back({packed, std::max(timeUs * 1000, clock_()), true});
}

void RecordingBackend::SendSysEx(std::span<const std::uint8_t> message) {
  events_.push_back({0xF0, clock_(), false, {message.begin(), message.end()}});
}

void RecordingBackend::SendSysExAt(std::span<const std::uint8_t> message, std::int64_t timeUs) {
  events_.push_back({0xF0, std::max(timeUs * 1000, clock_()), true, {message.begin(), message.end()}});
}

void RecordingBackend::DropScheduled() {
  const std::int64_t now = clock_();
  const auto before = events_.size();
  std::erase_if(events_, [now](const Event& e) { return e.Stamped && e.TimeNs > now; });
  dropped_ += int(before - events_.size());
}

std::vector<std::uint8_t> RecordingBackend::Bytes() const {
  std::vector<std::uint8_t> bytes;
  for (const auto& e : events_) {
    if (!e.SysEx.empty()) {
      bytes.insert(bytes.end(), e.SysEx.begin(), e.SysEx.end());
      continue;
    }
    const auto status = static_cast<std::uint8_t>(e.Packed & 0xFF);
    const int length = ShortMessageLength(status);
    for (int i = 0; i < length; ++i) bytes.push_back(static_cast<std::uint8_t>((e.Packed >> (8 * i)) & 0xFF));
  }
  return bytes;
}

}  // namespace sonavel
