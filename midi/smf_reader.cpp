#include "midi/smf_reader.h"

#include <algorithm>
#include <bit>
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

// At most four bytes, as the format allows: a longer run of continuation bytes stops there.
std::uint32_t TLecteurMidi::ReadVarLen() {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t b = ReadByte();
    value = (value << 7) | (b & 0x7Fu);
    if (b < 0x80) break;
  }
  return value;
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
  Damage.clear();
  NoteList = TListeNote();
  Controls.clear();
  // A rough guess: real files spend three to four bytes per event.
  NoteList.Reserve(FileData.size() / 4);
  while (pos_ < FileData.size()) {
    limit_ = FileData.size();
    atEnd_ = false;
    ReadChunk();
    if (atEnd_) break;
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

void TLecteurMidi::ReadChunk() {
  char id[4];
  for (char& c : id) c = static_cast<char>(ReadByte());
  std::uint32_t length = 0;
  for (int i = 0; i < 4; ++i) length = (length << 8) | ReadByte();
  if (atEnd_) return;
  // A chunk that runs beyond the file is read up to the end of the data, which ends the parse.
  const std::size_t end = std::min<std::uint64_t>(pos_ + static_cast<std::uint64_t>(length), FileData.size());
  const std::string_view name(id, 4);
  if (pos_ == 8 && name != "MThd" && Damage.empty()) Damage = "il ne commence pas par un en-tête MThd";
  if (pos_ + static_cast<std::uint64_t>(length) > FileData.size() && Damage.empty()) {
    Damage = "un bloc « " + Printable(name) + " » annonce " + std::to_string(length) + " octets, le fichier n'en a plus que " +
             std::to_string(FileData.size() - pos_);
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
  limit_ = end;
  std::uint8_t b[6];
  for (auto& x : b) x = ReadByte();
  Format = b[0] * 256 + b[1];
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
        Skip(ReadVarLen());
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
  // Running status: the last channel status of the track. Data met before any status are read as
  // note messages on channel 1.
  std::uint8_t running = 0x90;
  while (!EndOfTrack) {
    time += ReadVarLen();
    std::uint8_t status = ReadByte();
    if (atEnd_) break;
    std::uint8_t data1 = 0;
    if (status < 0x80) {
      data1 = status;
      status = running;
    } else if (status < 0xF0) {
      running = status;
      data1 = ReadByte() & 0x7F;
    }
    ReadMessage(time, status, data1);
    if (atEnd_) break;
  }
}

void TLecteurMidi::ReadMeta(std::int64_t time) {
  const std::uint8_t type = ReadByte();
  const std::uint32_t length = ReadVarLen();
  if (atEnd_) return;
  const std::size_t bodyStart = pos_;
  switch (type) {
    case 0x51:  // tempo
      if (length >= 3) {
        std::uint32_t tempo = 0;
        for (int i = 0; i < 3; ++i) tempo = (tempo << 8) | ReadByte();
        if (!atEnd_ && tempo > 0 && (firstTempoTime_ < 0 || time < firstTempoTime_)) {
          FirstTempo = tempo;
          firstTempoTime_ = time;
        }
      }
      break;
    case 0x58:  // time signature
      if (length >= 2) {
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
  Skip(static_cast<std::uint64_t>(length) - (pos_ - bodyStart));
}

}  // namespace sonavel
