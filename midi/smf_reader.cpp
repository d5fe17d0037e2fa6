#include "midi/smf_reader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>

#include "files/limits.h"
#include "files/read_file.h"
#include "midi/midi_file_error.h"

namespace sonavel {
namespace {

std::string LoadFile(const std::string& fileName) {
  ReadResult read = ReadWholeFile(fileName, MaxMidiFileBytes);
  if (read.Error != 0) throw MidiFileError(OpenFailedMessage(fileName, read.Error));
  if (read.TooLarge) {
    throw MidiFileError("Le fichier MIDI " + fileName + " est trop grand pour être lu (plus de " +
                        std::to_string(MaxMidiFileBytes >> 20) + " Mo)");
  }
  return std::move(read.Bytes);
}

// A chunk's name as the user may read it: bytes outside printable ASCII as '?'.
std::string Printable(std::string_view name) {
  std::string text(name);
  for (char& c : text) {
    if (c < 0x20 || c > 0x7E) c = '?';
  }
  return text;
}

std::int32_t Saturate32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, 0, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// ---- TListeNote

TEvtNote& TListeNote::Add(std::int64_t time, int channel, std::uint8_t key, std::uint8_t velocity, bool isOn,
                          bool isNote) {
  if (channel < 1 || channel > 16) channel = 1;
  TEvtNote& e = items_.emplace_back();
  e.Time = Saturate32(time);
  e.Channel = static_cast<std::uint8_t>(channel);
  e.Key = key;
  e.Velocity = velocity;
  e.IsOn = isOn;
  e.IsNote = isNote;
  return e;
}

void TListeNote::Sort() {
  std::stable_sort(items_.begin(), items_.end(), [](const TEvtNote& a, const TEvtNote& b) { return a.Time < b.Time; });
  // How many notes of each channel and key sound before the tick being ordered.
  std::vector<std::int32_t> sounding(16 * 128, 0);
  auto slot = [&sounding](const TEvtNote& e) -> std::int32_t& {
    return sounding[static_cast<std::size_t>((e.Channel - 1) * 128 + (e.Key & 0x7F))];
  };
  std::vector<TEvtNote> later;
  for (std::size_t begin = 0; begin < items_.size();) {
    std::size_t end = begin + 1;
    while (end < items_.size() && items_[end].Time == items_[begin].Time) ++end;
    if (end - begin > 1) {
      // The ends of earlier notes first, each taking one of its key's sounding notes; the rest after
      // them, both in the order of the file.
      later.clear();
      std::size_t out = begin;
      for (std::size_t k = begin; k < end; ++k) {
        TEvtNote& e = items_[k];
        if (e.IsNote && !e.IsOn && slot(e) > 0) {
          --slot(e);
          items_[out++] = e;
        } else {
          later.push_back(e);
        }
      }
      std::copy(later.begin(), later.end(), items_.begin() + static_cast<std::ptrdiff_t>(out));
      begin = out;
    }
    for (std::size_t k = begin; k < end; ++k) {
      const TEvtNote& e = items_[k];
      if (!e.IsNote) continue;
      if (e.IsOn) {
        ++slot(e);
      } else if (slot(e) > 0) {
        --slot(e);
      }
    }
    begin = end;
  }
}

// ---- TLecteurMidi

TLecteurMidi::TLecteurMidi(std::string fileName, BendReading bends) : FileName(std::move(fileName)), Bends(bends) {
  FileData = LoadFile(FileName);
  Parse();
}

TLecteurMidi::TLecteurMidi(FromBytes, std::string data, BendReading bends) : FileData(std::move(data)), Bends(bends) {
  Parse();
}

std::uint8_t TLecteurMidi::ReadByte() {
  if (pos_ >= limit_) {
    atEnd_ = true;
    return 0;
  }
  return static_cast<std::uint8_t>(FileData[pos_++]);
}

// At most four bytes, as the format allows: a longer run of continuation bytes stops there, and
// makes the file damaged.
std::uint32_t TLecteurMidi::ReadVarLen() {
  const std::size_t start = pos_;
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t b = ReadByte();
    value = (value << 7) | (b & 0x7Fu);
    if (b < 0x80) return value;
  }
  if (!atEnd_) Damaged(MessageId::MidiVarLenTooLong, start);
  return value;
}

void TLecteurMidi::Damaged(MessageId fault, std::size_t offset, std::initializer_list<std::string> details) {
  if (Damage) return;
  Damage = Message{fault, {std::to_string(offset)}};
  Damage->Args.insert(Damage->Args.end(), details.begin(), details.end());
}

void TLecteurMidi::Skip(std::uint64_t n) {
  if (n > limit_ - pos_) {
    pos_ = limit_;
    atEnd_ = true;
  } else {
    pos_ += static_cast<std::size_t>(n);
  }
}

void TLecteurMidi::Parse() {
  pos_ = 0;
  TracksRead = 0;
  FirstTempo = 0;
  FirstNumerator = 0;
  FirstDenominator = 0;
  firstTempoTime_ = -1;
  firstSignatureTime_ = -1;
  Damage.reset();
  NoteList = TListeNote();
  Controls.clear();
  tuning_ = {};
  // A rough guess: real files spend three to four bytes per event.
  NoteList.Reserve(FileData.size() / 4);
  headerRead_ = false;
  declaredTracks_ = 0;
  while (pos_ < FileData.size()) {
    limit_ = FileData.size();
    atEnd_ = false;
    ReadChunk();
    if (atEnd_) break;
  }
  if (headerRead_ && static_cast<std::uint32_t>(TracksRead) != declaredTracks_) {
    Damaged(MessageId::MidiTrackCount, 10, {std::to_string(declaredTracks_), std::to_string(TracksRead)});
  }
  NoteList.Sort();
  // Stable, so that a range set by 101, 100, 6 and 38 at one tick is read in the order written.
  std::stable_sort(Controls.begin(), Controls.end(),
                   [](const TEvtControl& a, const TEvtControl& b) { return a.Time < b.Time; });
}

void TLecteurMidi::AddControl(std::int64_t time, int channel, std::uint8_t controller, std::uint16_t value) {
  if (Bends != BendReading::Read) return;
  TEvtControl& c = Controls.emplace_back();
  c.Time = Saturate32(time);
  c.Channel = static_cast<std::uint8_t>(channel);
  c.Controller = controller;
  c.Value = value;
}

void TLecteurMidi::FollowTuningControl(int channel, std::uint8_t controller, std::uint8_t value) {
  ChannelTuning& t = tuning_[static_cast<std::size_t>(channel - 1)];
  switch (controller) {
    case 101:
      t.Msb = value;
      break;
    case 100:
      t.Lsb = value;
      break;
    case 99:
    case 98:
      t.Msb = t.Lsb = 127;
      break;
    case 6:
      if (t.Msb == 0 && t.Lsb == 0) t.RangeCents = 100 * value + t.RangeCents % 100;
      if (t.Msb == 0 && t.Lsb == 3) t.Program = value;
      break;
    case 38:
      if (t.Msb == 0 && t.Lsb == 0) t.RangeCents = t.RangeCents / 100 * 100 + value;
      break;
    default:
      break;
  }
}

// message: what follows F0 in the file, its F7 included: 7F device 08 02 program count
// [key xx yy zz]... F7.
void TLecteurMidi::ReadSingleNoteTuning(std::int64_t time, std::string_view message) {
  const auto at = [&message](std::size_t i) { return static_cast<std::uint8_t>(message[i]); };
  if (message.size() < 7 || at(0) != 0x7F || at(2) != 0x08 || at(3) != 0x02) return;
  const int program = at(4);
  const std::size_t count = at(5);
  if (message.size() < 6 + 4 * count) return;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t k = 6 + 4 * i;
    if (at(k + 1) == 0x7F && at(k + 2) == 0x7F && at(k + 3) == 0x7F) continue;  // no change
    const double cents = 100.0 * at(k + 1) + 100.0 * ((at(k + 2) << 7) | at(k + 3)) / 16384.0;
    const double deviation = cents - 100.0 * at(k);
    for (int channel = 1; channel <= 16; ++channel) {
      const ChannelTuning& t = tuning_[static_cast<std::size_t>(channel - 1)];
      if (t.Program != program || t.RangeCents <= 0) continue;
      const double value = std::round(8192.0 + deviation * 8192.0 / t.RangeCents);
      AddControl(time, channel, 0, static_cast<std::uint16_t>(std::clamp(value, 0.0, 16383.0)));
    }
  }
}

void TLecteurMidi::ReadChunk() {
  const std::size_t start = pos_;
  char id[4];
  for (char& c : id) c = static_cast<char>(ReadByte());
  std::uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length = (length << 8) | ReadByte();
  if (atEnd_) {
    // A few bytes of padding after every track the header states are no loss; anywhere else the
    // file was cut.
    if (!headerRead_ || static_cast<std::uint32_t>(TracksRead) < declaredTracks_) {
      Damaged(MessageId::MidiCutInChunkHead, start);
    }
    return;
  }
  // A chunk that runs beyond the file is read up to the end of the data, which ends the parse.
  const std::size_t end = std::min<std::uint64_t>(pos_ + static_cast<std::uint64_t>(length), FileData.size());
  const std::string_view name(id, 4);
  if (pos_ == 8 && name != "MThd") Damaged(MessageId::MidiNoHeaderFirst, 0);
  if (pos_ + static_cast<std::uint64_t>(length) > FileData.size()) {
    Damaged(MessageId::MidiChunkPastFile, start + 4,
            {Printable(name), std::to_string(length), std::to_string(FileData.size() - pos_)});
  }
  if (name == "MThd") {
    ReadHeader(end);
  } else if (name == "MTrk") {
    ++TracksRead;
    ReadTrack(end);
  }
  // The next chunk starts where this one's length says, whatever its events left unread.
  pos_ = end;
  limit_ = FileData.size();
  atEnd_ = end >= FileData.size();
}

// Only the first six bytes mean anything; a longer header is skipped, a shorter one reads as zeros.
void TLecteurMidi::ReadHeader(std::size_t end) {
  const std::size_t start = pos_;
  limit_ = end;
  std::uint8_t b[6];
  for (auto& x : b) x = ReadByte();
  if (atEnd_) Damaged(MessageId::MidiHeaderShort, start - 4, {std::to_string(end - start)});
  if (headerRead_) Damaged(MessageId::MidiSecondHeader, start - 8);
  headerRead_ = true;
  Format = b[0] * 256 + b[1];
  if (Format > 2) Damaged(MessageId::MidiUnknownFormat, start, {std::to_string(Format)});
  declaredTracks_ = b[2] * 256u + b[3];
  DeclaredTracks = b[3];
  if (b[4] & 0x80) {
    // SMPTE: frames per second (stored negated) times ticks per frame.
    Division = -static_cast<std::int32_t>(static_cast<std::int8_t>(b[4])) * b[5];
  } else {
    Division = b[4] * 256 + b[5];
  }
}

void TLecteurMidi::ReadMessage(std::int64_t time, std::uint8_t status, std::uint8_t data1) {
  const int channel = (status & 0x0F) + 1;
  switch (status & 0xF0) {
    case 0x80:
    case 0x90: {
      const std::uint8_t velocity = ReadByte() & 0x7F;
      if (atEnd_) break;
      const bool on = velocity > 0 && (status & 0xF0) == 0x90;
      NoteList.Add(time, channel, data1, velocity, on, true);
      break;
    }
    case 0xA0:
    case 0xB0: {
      const std::uint8_t value = ReadByte() & 0x7F;
      if (atEnd_) break;
      NoteList.Add(time, channel, 0, 0, true, false);
      if ((status & 0xF0) == 0xB0 &&
          (data1 == 101 || data1 == 100 || data1 == 99 || data1 == 98 || data1 == 6 || data1 == 38)) {
        AddControl(time, channel, data1, value);
        FollowTuningControl(channel, data1, value);
      }
      break;
    }
    case 0xC0:
    case 0xD0:
      if (!atEnd_) NoteList.Add(time, channel, 0, 0, true, false);
      break;
    case 0xE0: {  // pitch bend: kept beside the note list, never in it
      const std::uint8_t high = ReadByte() & 0x7F;
      if (!atEnd_) AddControl(time, channel, 0, static_cast<std::uint16_t>(high * 128 + data1));
      break;
    }
    default:  // 0xF0..0xFF
      if (status == 0xFF) {
        ReadMeta(time);
      } else if (status == 0xF0 || status == 0xF7) {
        // System exclusive, or its continuation / escape: a length, then the bytes, closing 0xF7 included.
        const std::uint32_t length = ReadVarLen();
        if (!atEnd_ && status == 0xF0 && pos_ + length <= limit_) {
          ReadSingleNoteTuning(time, std::string_view(FileData).substr(pos_, length));
        }
        if (!atEnd_) SkipBody(length, MessageId::MidiSysExPastChunk);
      }
      // Other system messages do not occur in files; nothing more is read.
      break;
  }
}

void TLecteurMidi::ReadTrack(std::size_t end) {
  limit_ = end;
  atEnd_ = false;
  EndOfTrack = false;
  // Delta times add up per track, as the file format defines them; the time of an event that is not
  // recorded thus carries over to the next recorded one.
  std::int64_t time = 0;
  // Running status: the last channel status of the track; none yet at its start.
  std::uint8_t running = 0;
  while (!EndOfTrack) {
    // A track may end with its chunk, without an end-of-track event; an event cut by that end is a
    // loss.
    const std::size_t eventStart = pos_;
    if (eventStart >= limit_) break;
    time += ReadVarLen();
    const std::size_t statusAt = pos_;
    std::uint8_t status = ReadByte();
    std::uint8_t data1 = 0;
    if (status < 0x80 && !atEnd_) {
      if (running == 0) {
        Damaged(MessageId::MidiDataWithoutStatus, statusAt);
        break;
      }
      data1 = status;
      status = running;
    } else if (status >= 0x80 && status < 0xF0) {
      running = status;
      data1 = ReadByte() & 0x7F;
    }
    if (!atEnd_) ReadMessage(time, status, data1);
    if (atEnd_) {
      Damaged(MessageId::MidiEventPastTrack, eventStart);
      break;
    }
  }
}

void TLecteurMidi::ReadMeta(std::int64_t time) {
  const std::uint8_t type = ReadByte();
  const std::uint32_t length = ReadVarLen();
  if (atEnd_) return;
  const std::size_t bodyStart = pos_;
  // A body that runs past its chunk is read for nothing: the file is damaged (SkipBody below).
  const bool whole = length <= limit_ - pos_;
  switch (type) {
    case 0x51:  // tempo
      if (length >= 3 && whole) {
        std::uint32_t tempo = 0;
        for (int i = 0; i < 3; ++i) tempo = (tempo << 8) | ReadByte();
        if (!atEnd_ && tempo > 0 && (firstTempoTime_ < 0 || time < firstTempoTime_)) {
          FirstTempo = tempo;
          firstTempoTime_ = time;
        }
      }
      break;
    case 0x58:  // time signature
      if (length >= 2 && whole) {
        Numerator = ReadByte();
        const std::uint8_t power = ReadByte();
        Denominator = static_cast<std::uint8_t>(power < 8 ? 1u << power : 0u);
        if (!atEnd_ && Numerator > 0 && (firstSignatureTime_ < 0 || time < firstSignatureTime_)) {
          FirstNumerator = Numerator;
          FirstDenominator = Denominator;
          firstSignatureTime_ = time;
        }
      }
      break;
    case 0x2F:
      EndOfTrack = length == 0;
      break;
    default:
      break;
  }
  // The whole event is skipped by its length, whatever its type: a long text or an unknown type alike.
  pos_ = bodyStart;
  SkipBody(length, MessageId::MidiMetaPastChunk);
}

void TLecteurMidi::SkipBody(std::uint32_t length, MessageId fault) {
  if (length > limit_ - pos_) Damaged(fault, pos_, {std::to_string(length), std::to_string(limit_ - pos_)});
  Skip(length);
}

}  // namespace sonavel
