#include "midi/tmidi.h"

#include <algorithm>

#include "notation/tuning.h"

namespace sonavel {
namespace {

bool ValidChannel(int channel) { return channel >= 1 && channel <= 16; }

std::uint32_t Pack(int status, int data1, int data2) {
  return static_cast<std::uint32_t>(status & 0xFF) | (static_cast<std::uint32_t>(data1 & 0x7F) << 8) |
         (static_cast<std::uint32_t>(data2 & 0x7F) << 16);
}

}  // namespace

TMidi::TMidi(std::unique_ptr<MidiBackend> backend) : backend_(std::move(backend)) {}

TMidi::~TMidi() { CloseDevice(); }

bool TMidi::OpenDevice() {
  if (backend_->OutputCount() <= 0) {
    OpenResult = -1;
    return false;
  }
  OpenResult = backend_->OpenDefault();
  open_ = true;
  for (int channel = 1; channel <= 16; ++channel) {
    AllNotesOff(channel);
    ProgramChange(channel, 1);
  }
  return true;
}

void TMidi::CloseDevice() {
  if (!open_) return;
  stamped_ = false;
  backend_->DropScheduled();
  for (int channel = 1; channel <= 16; ++channel) AllNotesOff(channel);
  backend_->Close();
  open_ = false;
}

void TMidi::SendShortMessage(std::uint32_t packed) {
  if (stamped_) {
    backend_->SendAt(packed, stampUs_);
  } else {
    backend_->Send(packed);
  }
}

// Channels outside 1..16 are dropped: there is no channel to clamp them to that the caller meant.
void TMidi::AllNotesOff(int channel) {
  if (!ValidChannel(channel)) return;
  SendShortMessage(Pack(0xB0 + channel - 1, 123, 0));
}

// Programs are clamped to 1..128: an instrument 0 plays program 1.
void TMidi::ProgramChange(int channel, int program) {
  if (!ValidChannel(channel)) return;
  program = std::clamp(program, 1, 128);
  SendShortMessage(Pack(0xC0 + channel - 1, program - 1, 0));
}

// Each half is clamped to 0..127: the nearest end of the range, never a wrapped-round value.
void TMidi::PitchBendRaw(int channel, int low, int high) {
  if (!ValidChannel(channel)) return;
  SendShortMessage(Pack(0xE0 + channel - 1, std::clamp(low, 0, 127), std::clamp(high, 0, 127)));
}

// A bend beyond the 14-bit range is clamped to its end: the nearest pitch the channel can reach.
void TMidi::PitchBend(int channel, double deviation) {
  const std::int64_t value = std::clamp<std::int64_t>(BendValue(deviation), 0, 16383);
  PitchBendRaw(channel, static_cast<int>(value % 128), static_cast<int>(value / 128));
}

// A key outside 0..127 is dropped (no bend, no note): a clamped key would sound a wrong note.
void TMidi::NoteOn(int channel, int pitchClass, std::int8_t octave, int velocity, double deviation) {
  if (!ValidChannel(channel)) return;
  const std::int64_t key = MidiKey(octave, pitchClass);
  if (!IsPlayableKey(key)) return;
  PitchBend(channel, deviation);
  SendShortMessage(Pack(0x90 + channel - 1, static_cast<int>(key), VelocityByte(velocity)));
}

std::vector<std::uint8_t> SysExMessage(std::span<const std::uint8_t> data) {
  if (std::any_of(data.begin(), data.end(), [](std::uint8_t b) { return (b & 0x80) != 0; })) return {};
  std::vector<std::uint8_t> message;
  message.reserve(data.size() + 2);
  message.push_back(0xF0);
  message.insert(message.end(), data.begin(), data.end());
  message.push_back(0xF7);
  return message;
}

void TMidi::SystemExclusive(std::span<const std::uint8_t> data) {
  const std::vector<std::uint8_t> message = SysExMessage(data);
  if (message.empty()) return;
  if (stamped_) {
    backend_->SendSysExAt(message, stampUs_);
  } else {
    backend_->SendSysEx(message);
  }
}

}  // namespace sonavel
