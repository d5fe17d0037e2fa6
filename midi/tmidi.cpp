#include "midi/tmidi.h"

#include <algorithm>
#include <utility>

#include "notation/tuning.h"

namespace sonavel {
namespace {

bool ValidChannel(int channel) { return channel >= 1 && channel <= 16; }

std::uint32_t Pack(int status, int data1, int data2) {
  return static_cast<std::uint32_t>(status & 0xFF) | (static_cast<std::uint32_t>(data1 & 0x7F) << 8) |
         (static_cast<std::uint32_t>(data2 & 0x7F) << 16);
}

}  // namespace

TMidi::TMidi(std::unique_ptr<MidiBackend> backend) : backend_(std::move(backend)) { soundingKey_.fill(-1); }

TMidi::~TMidi() { CloseDevice(); }

bool TMidi::OpenDevice() {
  if (backend_->OutputCount() <= 0) {
    OpenResult = -1;
    return false;
  }
  OpenResult = backend_->OpenDefault();
  open_ = true;
  for (int channel = 1; channel <= 16; ++channel) {
    SendOutput(0xB0, channel, 123, 0);
    SendOutput(0xC0, channel, 0, 0);
  }
  soundingKey_.fill(-1);
  SendTuningSetup();
  return true;
}

std::string TMidi::TakeNotice() { return std::exchange(notice_, std::string()); }

void TMidi::SendAll(const std::vector<std::uint32_t>& packed) {
  for (const std::uint32_t m : packed) SendShortMessage(m);
}

void TMidi::SendOutput(int status, int channel, int data1, int data2) {
  SendShortMessage(Pack(status + channel - 1, data1, data2));
}

void TMidi::SendTuningSetup() {
  switch (tuning_.Method) {
    case TuningMethod::Bend:
      break;
    case TuningMethod::Mpe:
      SendAll(MpeConfigurationMessages(MpeMemberChannels));
      // The range again on every member channel: a receiver that knows no zones (FluidSynth among
      // them) then bends as far as one that does.
      for (int channel = 2; channel <= 16; ++channel) SendAll(BendRangeMessages(channel, tuning_.MpeRange));
      break;
    case TuningMethod::Mts:
      for (int channel = 1; channel <= 16; ++channel) SendAll(TuningProgramMessages(channel, 0, channel - 1));
      break;
    case TuningMethod::Mts1:
      SendAll(TuningProgramMessages(1, 0, 0));
      break;
  }
}

void TMidi::ChangeTuning(const TuningSetup& setup) {
  if (setup == tuning_) return;
  if (!open_) {
    tuning_ = setup;
    return;
  }
  // At once, whatever was being played: the messages scheduled ahead belong to the old method.
  stamped_ = false;
  backend_->DropScheduled();
  for (int channel = 1; channel <= 16; ++channel) SendOutput(0xB0, channel, 123, 0);
  UndoTuningSetup();
  soundingKey_.fill(-1);
  soundingDeviation_.fill(0.0);
  keyShift_.fill(0);
  toldVoices_ = false;
  toldSharedKey_ = false;
  tuning_ = setup;
  SendTuningSetup();
}

void TMidi::UndoTuningSetup() {
  switch (tuning_.Method) {
    case TuningMethod::Bend:
      break;
    case TuningMethod::Mpe:
      // A zone of no member channels ends the zone; a receiver that knows no zones was given the
      // range channel by channel, and gets ±2 back the same way.
      SendAll(MpeConfigurationMessages(0));
      for (int channel = 2; channel <= 16; ++channel) SendAll(BendRangeMessages(channel, 2));
      break;
    case TuningMethod::Mts:
    case TuningMethod::Mts1: {
      // No message selects "no tuning": the tuning programs used are made equal-tempered again, in
      // two changes each (a change holds at most 127 keys).
      std::array<KeyTuning, 128> equal{};
      for (int key = 0; key < 128; ++key)
        equal[std::size_t(key)] = {static_cast<std::uint8_t>(key), MtsFrequencyOf(100.0 * key)};
      const int programs = tuning_.Method == TuningMethod::Mts ? 16 : 1;
      for (int program = 0; program < programs; ++program) {
        for (const std::span<const KeyTuning> keys :
             {std::span<const KeyTuning>(equal).first(64), std::span<const KeyTuning>(equal).subspan(64)}) {
          const std::vector<std::uint8_t> message = SingleNoteTuningMessage(tuning_.Device, program, keys);
          SystemExclusive(std::span<const std::uint8_t>(message).subspan(1, message.size() - 2));
        }
      }
      break;
    }
  }
  // Bends held by the old method would detune the new one's notes (the tuning standard sends none).
  for (int channel = 1; channel <= 16; ++channel) SendOutput(0xE0, channel, 0x00, 0x40);
}

int TMidi::OutputChannel(int voice) {
  if (!ValidChannel(voice)) return 0;
  switch (tuning_.Method) {
    case TuningMethod::Mpe:
      if (voice > MpeMemberChannels) {
        if (!toldVoices_) notice_ = MpeTooManyVoicesNotice;
        toldVoices_ = true;
        return 0;
      }
      return voice + 1;
    case TuningMethod::Mts1:
      return 1;
    case TuningMethod::Bend:
    case TuningMethod::Mts:
      break;
  }
  return voice;
}

void TMidi::SendKeyTuning(int voice, int key, double deviation) {
  const int program = tuning_.Method == TuningMethod::Mts1 ? 0 : voice - 1;
  const KeyTuning tuning{static_cast<std::uint8_t>(key), MtsFrequencyOf(100.0 * key + deviation)};
  const std::vector<std::uint8_t> message = SingleNoteTuningMessage(tuning_.Device, program, {&tuning, 1});
  SystemExclusive(std::span<const std::uint8_t>(message).subspan(1, message.size() - 2));
}

void TMidi::CloseDevice() {
  if (!open_) return;
  stamped_ = false;
  backend_->DropScheduled();
  for (int channel = 1; channel <= 16; ++channel) SendOutput(0xB0, channel, 123, 0);
  soundingKey_.fill(-1);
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
// On a channel that other voices share, only the voice's own key is ended, unless another voice
// holds that same key.
void TMidi::AllNotesOff(int channel) {
  const int out = OutputChannel(channel);
  if (out == 0) return;
  const int key = std::exchange(soundingKey_[std::size_t(channel)], -1);
  if (tuning_.Method != TuningMethod::Mts1) {
    SendOutput(0xB0, out, 123, 0);
    return;
  }
  if (key < 0) return;
  for (int v = 1; v <= 16; ++v)
    if (soundingKey_[std::size_t(v)] == key) return;
  SendOutput(0x90, out, key, 0);
}

// Programs are clamped to 1..128: an instrument 0 plays program 1.
// In an MPE zone the program goes to the manager channel, which speaks for the zone, and to the
// voice's member channel for a receiver that knows no zones.
void TMidi::ProgramChange(int channel, int program) {
  const int out = OutputChannel(channel);
  if (out == 0) return;
  program = std::clamp(program, 1, 128);
  if (tuning_.Method == TuningMethod::Mpe) SendOutput(0xC0, MpeManagerChannel, program - 1, 0);
  SendOutput(0xC0, out, program - 1, 0);
}

// Each half is clamped to 0..127: the nearest end of the range, never a wrapped-round value.
void TMidi::PitchBendRaw(int channel, int low, int high) {
  const int out = OutputChannel(channel);
  if (out == 0) return;
  SendOutput(0xE0, out, std::clamp(low, 0, 127), std::clamp(high, 0, 127));
}

// A bend beyond the 14-bit range is clamped to its end: the nearest pitch the channel can reach.
void TMidi::PitchBend(int channel, double deviation) {
  if (!ValidChannel(channel)) return;
  // From the voice's own key to the key the diapason moved its note to.
  SendBend(channel, deviation + tuning_.ReferenceCents() - 100.0 * keyShift_[std::size_t(channel)]);
}

// With the tuning standard no bend carries tuning: the sounding key is retuned instead.
void TMidi::SendBend(int channel, double deviation) {
  std::int64_t value = 0;
  switch (tuning_.Method) {
    case TuningMethod::Mts:
    case TuningMethod::Mts1:
      if (const int key = soundingKey_[std::size_t(channel)]; key >= 0) {
        soundingDeviation_[std::size_t(channel)] = deviation;
        SendKeyTuning(channel, key, deviation);
      }
      return;
    case TuningMethod::Mpe:
      // The nearest of the zone's 14-bit steps (0.586 cent at ±48 semitones).
      value = BendValueAtRange(deviation, tuning_.MpeRange);
      break;
    case TuningMethod::Bend:
      value = std::clamp<std::int64_t>(BendValue(deviation), 0, 16383);
      break;
  }
  PitchBendRaw(channel, static_cast<int>(value % 128), static_cast<int>(value / 128));
}

// A key outside 0..127 is dropped (no bend, no note): a clamped key would sound a wrong note.
void TMidi::NoteOn(int channel, int pitchClass, std::int8_t octave, int velocity, double deviation) {
  if (!ValidChannel(channel)) return;
  const MovedNote moved = MoveByDiapason(deviation, tuning_.ReferenceCents());
  const std::int64_t key = MidiKey(octave, pitchClass) + moved.KeyShift;
  if (!IsPlayableKey(key)) return;
  const int out = OutputChannel(channel);
  if (out == 0) return;
  keyShift_[std::size_t(channel)] = moved.KeyShift;
  deviation = moved.Deviation;
  const auto k = static_cast<int>(key);
  if (tuning_.Method == TuningMethod::Mts || tuning_.Method == TuningMethod::Mts1) {
    if (tuning_.Method == TuningMethod::Mts1 && !toldSharedKey_) {
      for (int v = 1; v <= 16; ++v) {
        if (v != channel && soundingKey_[std::size_t(v)] == k && soundingDeviation_[std::size_t(v)] != deviation) {
          notice_ = Mts1SharedKeyNotice;
          toldSharedKey_ = true;
          break;
        }
      }
    }
    soundingKey_[std::size_t(channel)] = k;
    soundingDeviation_[std::size_t(channel)] = deviation;
    SendKeyTuning(channel, k, deviation);
  } else {
    soundingKey_[std::size_t(channel)] = k;
    SendBend(channel, deviation);
  }
  SendOutput(0x90, out, k, VelocityByte(velocity));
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
