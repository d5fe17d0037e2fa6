#include "midi/smf_writer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "files/atomic_file.h"
#include "files/limits.h"
#include "midi/midi_backend.h"
#include "midi/midi_file_error.h"
#include "notation/tuning.h"

namespace sonavel {
namespace {

// The largest value a 5-byte variable-length quantity holds.
constexpr std::int64_t MaxDeltaTicks = (std::int64_t{1} << 35) - 1;

void AppendBigEndian(std::string& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void PutBigEndian32(std::string& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((value >> (8 * (3 - i))) & 0xFF);
}

bool ValidChannel(int channel) { return channel >= 1 && channel <= 16; }

}  // namespace

std::int64_t BeatsToTicks(double beats) {
  const double ticks = beats * TicksPerQuarter;
  if (!(ticks > 0)) return 0;  // negative, zero or not a number
  if (ticks >= static_cast<double>(MaxDeltaTicks)) return MaxDeltaTicks;
  return static_cast<std::int64_t>(std::nearbyint(ticks));  // default rounding mode: half to even
}

int AppendVarLen(std::string& out, std::uint64_t value) {
  value = std::min<std::uint64_t>(value, MaxDeltaTicks);
  int groups = 1;
  while (groups < 5 && (value >> (7 * groups)) != 0) ++groups;
  for (int g = groups - 1; g >= 0; --g) {
    const auto bits = static_cast<unsigned char>((value >> (7 * g)) & 0x7F);
    out.push_back(static_cast<char>(g > 0 ? (bits | 0x80) : bits));
  }
  return groups;
}

std::uint8_t DenominatorPower(std::uint8_t denominator) {
  std::uint8_t power = 0;
  while (denominator > 1) {
    denominator = static_cast<std::uint8_t>(denominator / 2);
    ++power;
  }
  return power;
}

// A tempo of 0, or below 4 quarter notes per minute, takes the slowest tempo a file can state.
std::uint32_t MicrosecondsPerQuarter(std::uint32_t tempo) {
  constexpr std::uint32_t Max = 0xFFFFFF;
  constexpr std::uint32_t Minute = 60'000'000;
  if (tempo == 0) return Max;
  std::uint32_t q = Minute / tempo;
  const std::uint32_t r = Minute % tempo;
  if (2ull * r > tempo || (2ull * r == tempo && (q & 1u))) ++q;
  return std::min(q, Max);
}

// ---- TPiste

TPiste::TPiste(std::uint8_t channel) : Channel(channel) {
  bytes_.reserve(256);
  bytes_.append("MTrk", 4);
  bytes_.append(4, '\0');
}

void TPiste::AppendBytes(const void* bytes, std::size_t n) {
  bytes_.append(static_cast<const char*>(bytes), n);
  DataLength += static_cast<std::int32_t>(n);
}

void TPiste::DropTail(std::size_t n) {
  n = std::min<std::size_t>(n, static_cast<std::size_t>(DataLength));
  bytes_.resize(bytes_.size() - n);
  DataLength -= static_cast<std::int32_t>(n);
}

void TPiste::ResetElapsed() {
  ElapsedBeats = 0.0;
  anchorTick_ = BeatsToTicks(nowBeats_);
}

void TPiste::WriteDelta(double beats) {
  if (!(beats > 0)) beats = 0.0;
  ElapsedBeats += beats;
  nowBeats_ += beats;
  const std::int64_t delta = std::max<std::int64_t>(0, BeatsToTicks(nowBeats_) - anchorTick_);
  // A longer delta has no form in the file: a saturated one would read back as other notes.
  if (delta > MaxMidiDeltaTicks || BeatsToTicks(nowBeats_) >= MaxDeltaTicks) TooLong = true;
  const std::size_t before = bytes_.size();
  LastDeltaSize = static_cast<std::uint8_t>(AppendVarLen(bytes_, static_cast<std::uint64_t>(delta)));
  DataLength += static_cast<std::int32_t>(bytes_.size() - before);
  DeltaWritten = true;
}

void TPiste::WriteNoteOn(std::uint8_t key, std::uint8_t velocity) {
  if (!DeltaWritten) WriteDelta(0);
  const unsigned char event[3] = {static_cast<unsigned char>(0x90 | Channel), static_cast<unsigned char>(key & 0x7F),
                                  static_cast<unsigned char>(velocity & 0x7F)};
  AppendBytes(event, 3);
  DeltaWritten = false;
}

void TPiste::WriteNoteOff(std::uint8_t key) {
  const unsigned char event[3] = {static_cast<unsigned char>(0x90 | Channel), static_cast<unsigned char>(key & 0x7F),
                                  0};
  AppendBytes(event, 3);
  LastEventSize = 3;
  DeltaWritten = false;
}

void TPiste::WriteProgramChange(int program) {
  program = std::clamp(program, 1, 128);  // an instrument 0 is written as program 1
  const unsigned char event[2] = {static_cast<unsigned char>(0xC0 | Channel),
                                  static_cast<unsigned char>(program - 1)};
  AppendBytes(event, 2);
  DeltaWritten = false;
}

void TPiste::WritePitchBend(double deviation) {
  if (!DeltaWritten) WriteDelta(0);
  LastBend = deviation;
  const std::int64_t value = std::clamp<std::int64_t>(BendValue(deviation), 0, 16383);
  const unsigned char event[3] = {static_cast<unsigned char>(0xE0 | Channel),
                                  static_cast<unsigned char>(value & 0x7F),
                                  static_cast<unsigned char>((value >> 7) & 0x7F)};
  AppendBytes(event, 3);
  DeltaWritten = false;
}

void TPiste::WritePitchBendValue(int value, double deviation) {
  if (!DeltaWritten) WriteDelta(0);
  LastBend = deviation;
  const unsigned char event[3] = {static_cast<unsigned char>(0xE0 | Channel), static_cast<unsigned char>(value & 0x7F),
                                  static_cast<unsigned char>((value >> 7) & 0x7F)};
  AppendBytes(event, 3);
  DeltaWritten = false;
}

void TPiste::WriteController(std::uint8_t controller, std::uint8_t value) {
  if (!DeltaWritten) WriteDelta(0);
  const unsigned char event[3] = {static_cast<unsigned char>(0xB0 | Channel),
                                  static_cast<unsigned char>(controller & 0x7F),
                                  static_cast<unsigned char>(value & 0x7F)};
  AppendBytes(event, 3);
  DeltaWritten = false;
}

void TPiste::WriteSysEx(std::span<const std::uint8_t> message) {
  if (!DeltaWritten) WriteDelta(0);
  std::string event(1, '\xF0');
  AppendVarLen(event, message.size() - 1);
  event.append(reinterpret_cast<const char*>(message.data()) + 1, message.size() - 1);
  AppendBytes(event.data(), event.size());
  DeltaWritten = false;
}

// ---- TEnregistreurMidi

TEnregistreurMidi::TEnregistreurMidi(std::string fileName, std::uint8_t numerator, std::uint8_t denominator,
                                     std::uint32_t tempo)
    : TEnregistreurMidi(std::move(fileName), numerator, denominator, ExactTempo{MicrosecondsPerQuarter(tempo)}) {}

TEnregistreurMidi::TEnregistreurMidi(std::string fileName, std::uint8_t numerator, std::uint8_t denominator,
                                     ExactTempo tempo)
    : FileName(std::move(fileName)) {
  constexpr std::uint32_t Slowest = 0xFFFFFF;
  HeaderChunk.append("MThd", 4);
  AppendBigEndian(HeaderChunk, 6, 4);
  AppendBigEndian(HeaderChunk, 1, 2);  // format 1
  AppendBigEndian(HeaderChunk, 0, 2);  // track count, filled in on saving
  AppendBigEndian(HeaderChunk, TicksPerQuarter, 2);

  ConductorChunk.append("MTrk", 4);
  AppendBigEndian(ConductorChunk, 19, 4);
  ConductorChunk.append("\x00\xFF\x58\x04", 4);
  ConductorChunk.push_back(static_cast<char>(numerator));
  ConductorChunk.push_back(static_cast<char>(DenominatorPower(denominator)));
  ConductorChunk.append("\x18\x08", 2);
  ConductorChunk.append("\x00\xFF\x51\x03", 4);
  const std::uint32_t us = tempo.MicrosecondsPerQuarter;
  AppendBigEndian(ConductorChunk, us == 0 || us > Slowest ? Slowest : us, 3);
  ConductorChunk.append("\x00\xFF\x2F\x00", 4);
}

TEnregistreurMidi::~TEnregistreurMidi() {
  for (auto it = Tracks.rbegin(); it != Tracks.rend(); ++it) it->reset();
}

// Channels outside 1..16 have no track: whatever is written to them is ignored.
TPiste* TEnregistreurMidi::TrackFor(int channel) {
  if (!ValidChannel(channel)) return nullptr;
  // The track's slot and the channel its events carry.
  int slot = channel - 1;
  int status = channel - 1;
  if (tuning_.Method == TuningMethod::Mpe) {
    if (channel > MpeMemberChannels) return nullptr;
    slot = status = channel;  // member channels 2..16; slot 0 is the manager's
  } else if (tuning_.Method == TuningMethod::Mts1) {
    status = 0;
  }
  auto& track = Tracks[static_cast<std::size_t>(slot)];
  if (!track) {
    track = std::make_unique<TPiste>(static_cast<std::uint8_t>(status));
    ++TrackCount;
  }
  return track.get();
}

void TEnregistreurMidi::WriteZoneSetup(int program) {
  if (tuning_.Method != TuningMethod::Mpe) return;
  auto& track = Tracks[0];
  if (!track) {
    track = std::make_unique<TPiste>(static_cast<std::uint8_t>(MpeManagerChannel - 1));
    ++TrackCount;
  }
  for (const std::uint32_t m : MpeConfigurationMessages(MpeMemberChannels))
    track->WriteController(static_cast<std::uint8_t>((m >> 8) & 0x7F), static_cast<std::uint8_t>((m >> 16) & 0x7F));
  if (!track->DeltaWritten) track->WriteDelta(0);
  track->WriteProgramChange(program);
}

void TEnregistreurMidi::WriteTuning(TPiste& track, int voice, std::uint8_t key, double deviation) {
  switch (tuning_.Method) {
    case TuningMethod::Bend:
      track.WritePitchBend(deviation);
      return;
    case TuningMethod::Mpe:
      // The nearest of the zone's 14-bit steps (0.586 cent at ±48 semitones).
      track.WritePitchBendValue(BendValueAtRange(deviation, tuning_.MpeRange), deviation);
      return;
    case TuningMethod::Mts:
    case TuningMethod::Mts1: {
      const int program = tuning_.Method == TuningMethod::Mts1 ? 0 : voice - 1;
      const KeyTuning tuning{key, MtsFrequencyOf(100.0 * key + deviation)};
      track.WriteSysEx(SingleNoteTuningMessage(tuning_.Device, program, {&tuning, 1}));
      track.LastBend = deviation;
      return;
    }
  }
}

void TEnregistreurMidi::SetProgram(int channel, int program) {
  TPiste* t = TrackFor(channel);
  if (!t) return;
  if (!t->DeltaWritten) {
    // The program change sounds at the track's current time, not one note length later.
    t->ResetElapsed();
    t->WriteDelta(0);
  }
  t->WriteProgramChange(program);
  t->EndsWithNote = false;
}

void TEnregistreurMidi::WriteBendRange(int channel) {
  TPiste* t = TrackFor(channel);
  if (!t) return;
  // A pending rest's delta times the first controller; otherwise they come at the track's time.
  if (!t->DeltaWritten) t->ResetElapsed();
  std::vector<std::uint32_t> messages;
  switch (tuning_.Method) {
    case TuningMethod::Bend:
      messages = BendRangeMessages(channel, BendRangeSemitones);
      break;
    case TuningMethod::Mpe:
      // The zone's range again on the member channel: a player that knows no zones bends as far.
      messages = BendRangeMessages(channel, tuning_.MpeRange);
      break;
    case TuningMethod::Mts:
      messages = TuningProgramMessages(channel, 0, channel - 1);
      break;
    case TuningMethod::Mts1:
      messages = TuningProgramMessages(1, 0, 0);
      break;
  }
  for (const std::uint32_t m : messages)
    t->WriteController(static_cast<std::uint8_t>((m >> 8) & 0x7F), static_cast<std::uint8_t>((m >> 16) & 0x7F));
  t->EndsWithNote = false;
}

void TEnregistreurMidi::WriteSysEx(int channel, std::span<const std::uint8_t> message) {
  if (!IsSysExMessage(message)) return;
  TPiste* t = TrackFor(channel);
  if (!t) return;
  if (!t->DeltaWritten) t->ResetElapsed();
  t->WriteSysEx(message);
  // The next note is struck anew: its continuation would drop this event as a note-off.
  t->EndsWithNote = false;
}

void TEnregistreurMidi::WriteNote(int channel, std::uint8_t pitchClass, std::int8_t octave, int velocity,
                                  double deviation, double beats, bool Continue) {
  TPiste* t = TrackFor(channel);
  if (!t) return;
  // The diapason may move the note to another key: a continuation keeps the key of its note.
  const std::int64_t ownKey = MidiKey(octave, pitchClass);
  const bool continuing = Continue && t->EndsWithNote && t->OwnKey == ownKey;
  const MovedNote moved = continuing ? MovedNote{t->KeyShift, deviation + tuning_.ReferenceCents() - 100.0 * t->KeyShift}
                                     : MoveByDiapason(deviation, tuning_.ReferenceCents());
  deviation = moved.Deviation;
  const std::int64_t key = ownKey + moved.KeyShift;
  if (!IsPlayableKey(key)) {
    // No key to strike: the time passes as a silence, so that the track stays in time.
    WriteRest(channel, beats);
    return;
  }
  const auto key8 = static_cast<std::uint8_t>(key);
  // A continuation needs a note to continue: the last call must have written a note of this key.
  // Otherwise (first note, after a rest or a program change, another key) a fresh note is written.
  const bool extend = Continue && t->EndsWithNote && t->SoundingKey == key8;
  if (extend && deviation == t->LastBend) {
    t->DropTail(static_cast<std::size_t>(t->LastDeltaSize) + t->LastEventSize);
  } else if (extend) {
    t->DropTail(t->LastEventSize);
    t->DeltaWritten = true;
    t->ResetElapsed();
    WriteTuning(*t, channel, key8, deviation);
  } else {
    t->ResetElapsed();
    WriteTuning(*t, channel, key8, deviation);
    t->WriteNoteOn(key8, static_cast<std::uint8_t>(VelocityByte(velocity)));
  }
  t->WriteDelta(beats);
  t->WriteNoteOff(key8);
  t->EndsWithNote = true;
  t->SoundingKey = key8;
  t->OwnKey = ownKey;
  t->KeyShift = moved.KeyShift;
}

void TEnregistreurMidi::WriteRest(int channel, double beats) {
  TPiste* t = TrackFor(channel);
  if (!t) return;
  if (t->DeltaWritten) {
    t->DropTail(t->LastDeltaSize);
    t->DeltaWritten = false;
  } else {
    t->ResetElapsed();
  }
  t->WriteDelta(beats);
  t->EndsWithNote = false;
}

std::string TEnregistreurMidi::FileBytes() {
  HeaderChunk[10] = 0;
  HeaderChunk[11] = static_cast<char>(TrackCount);
  std::size_t size = HeaderChunk.size() + ConductorChunk.size();
  for (const auto& t : Tracks) {
    if (t) size += t->Bytes().size() + 4;
  }
  std::string out;
  out.reserve(size);
  out += HeaderChunk;
  out += ConductorChunk;
  for (const auto& t : Tracks) {
    if (!t) continue;
    // A pending delta (a closing rest) times the end of the track.
    const std::string_view end = t->DeltaWritten ? std::string_view("\xFF\x2F\x00", 3)
                                                 : std::string_view("\x00\xFF\x2F\x00", 4);
    const std::size_t at = out.size();
    out += t->Bytes();
    PutBigEndian32(out, at + 4, static_cast<std::uint32_t>(t->DataLength) + static_cast<std::uint32_t>(end.size()));
    out += end;
  }
  return out;
}

void TEnregistreurMidi::SaveToFile() {
  for (const auto& t : Tracks) {
    if (t && t->TooLong) throw MidiFileError(Message{MessageId::MidiDeltaTooLong});
  }
  if (const Outcome written = WriteWholeFile(FileName, FileBytes()); !written.Ok()) throw MidiFileError(written.Failure());
}

}  // namespace sonavel
