// TLecteurMidi: reads a Standard MIDI File into a list of note events with absolute times in ticks,
// sorted by time. Reading never fails on bad data: whatever cannot be read ends the parse.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/message.h"

namespace sonavel {

// One recorded channel event.
struct TEvtNote {
  std::int32_t Time = 0;      // absolute time in ticks
  std::uint8_t Channel = 1;   // 1..16
  std::uint8_t Key = 0;       // key of a note event; 0 for the other events
  std::uint8_t Velocity = 0;  // velocity of a note event; 0 for the other events
  bool IsOn = true;           // a note-on of non-zero velocity; true for the other events
  bool IsNote = false;        // note-on or note-off; false for the other channel messages
};

class TListeNote {
 public:
  // Appends an event at an absolute time (saturated to 32 bits); a channel outside 1..16 becomes 1.
  TEvtNote& Add(std::int64_t time, int channel, std::uint8_t key, std::uint8_t velocity, bool isOn, bool isNote);
  // Orders the events by Time, keeping the order of the file among events of one tick, except that
  // the end of a note that sounds from an earlier tick goes before the notes that start at that tick:
  // a key struck again on the tick its last note ends is a new note, never a note ended at once.
  void Sort();

  std::size_t Count() const { return items_.size(); }
  const TEvtNote& Item(std::size_t index) const { return items_[index]; }
  void Exchange(std::size_t a, std::size_t b) { std::swap(items_[a], items_[b]); }
  void Reserve(std::size_t n) { items_.reserve(n); }

 private:
  std::vector<TEvtNote> items_;
};

// What sets a channel's pitch: a pitch bend, or one of the controllers that select and set the
// bend range (registered parameter 101/100, data entry 6/38) or select another parameter
// (non-registered 99/98), after which a data entry no longer sets the range.
struct TEvtControl {
  std::int32_t Time = 0;      // absolute time in ticks
  std::uint8_t Channel = 1;   // 1..16
  std::uint8_t Controller = 0;  // 101, 100, 99, 98, 6 or 38; 0 for a pitch bend
  std::uint16_t Value = 0;    // the bend, 0..16383 (8192 at the centre), or the controller's value
  bool IsBend() const { return Controller == 0; }
};

// Whether the reader keeps what the import needs to hear the exact pitches.
enum class BendReading { Read, Ignore };

class TLecteurMidi {
 public:
  // Loads and parses the file. Throws MidiFileError("Ne peut ouvrir le fichier ...", with the
  // reason) when it cannot be read, or when it is larger than MaxMidiFileBytes.
  explicit TLecteurMidi(std::string fileName, BendReading bends = BendReading::Read);
  // Parses bytes already in memory.
  struct FromBytes {};
  TLecteurMidi(FromBytes, std::string data, BendReading bends = BendReading::Read);

  std::string FileName;
  std::uint8_t DeclaredTracks = 0;
  std::uint8_t Numerator = 0;
  std::uint8_t Denominator = 0;
  // The earliest tempo of the file (at one time, the first read), in microseconds per quarter note;
  // 0 when the file states none.
  std::uint32_t FirstTempo = 0;
  // The earliest time signature, its denominator a power of two (0 when it is not one below 256);
  // numerator 0 when the file states none.
  std::uint8_t FirstNumerator = 0;
  std::uint8_t FirstDenominator = 0;
  std::string FileData;
  bool EndOfTrack = false;
  std::int32_t Format = 0;
  std::int32_t TracksRead = 0;
  std::int32_t Division = 0;
  TListeNote NoteList;
  // What makes the file unsound, the first fault found, with the byte where it shows as its first
  // argument (MessageId::MidiVarLenTooLong to MidiSysExPastChunk): a chunk or an event that runs
  // past its end, a file that stops inside a chunk's head, fewer or more tracks than the header
  // states, a format other than 0, 1 and 2, a number of more than four bytes, a data byte with no
  // status before it. None when it reads whole. The parse goes as far as it can either way.
  std::optional<Message> Damage;
  // The pitch bends and the bend-range controllers, in time order and, at equal times, in the order
  // of the file (track by track); empty when the bends are ignored. NoteList is the same either way.
  std::vector<TEvtControl> Controls;
  BendReading Bends = BendReading::Read;

 private:
  void Parse();
  void ReadChunk();
  void ReadHeader(std::size_t end);
  void ReadTrack(std::size_t end);
  // Reads the rest of one message whose status (running status applied) and first data byte, for a
  // channel message, are read.
  void ReadMessage(std::int64_t time, std::uint8_t status, std::uint8_t data1);
  void ReadMeta(std::int64_t time);
  void AddControl(std::int64_t time, int channel, std::uint8_t controller, std::uint16_t value);
  // The tuning standard's single-note changes become bends of the channels on their tuning program
  // (at each channel's bend range), as the notes they retune follow them: the channels' selected
  // parameter, tuning program and range are followed here.
  void FollowTuningControl(int channel, std::uint8_t controller, std::uint8_t value);
  void ReadSingleNoteTuning(std::int64_t time, std::string_view message);
  struct ChannelTuning {
    int Msb = 127;
    int Lsb = 127;
    int Program = -1;  // no tuning program selected
    int RangeCents = 200;
  };
  std::array<ChannelTuning, 16> tuning_{};
  // Keeps the first fault found, with the byte where it shows.
  void Damaged(MessageId fault, std::size_t offset, std::initializer_list<std::string> details = {});

  // Reading within the current limit; reading past it yields 0 and sets atEnd_.
  std::uint8_t ReadByte();
  std::uint32_t ReadVarLen();
  void Skip(std::uint64_t n);
  // Skips the body of an event of that length; one that runs past its chunk makes the file damaged.
  void SkipBody(std::uint32_t length, MessageId fault);

  std::int64_t firstTempoTime_ = -1;
  std::int64_t firstSignatureTime_ = -1;
  std::size_t pos_ = 0;
  std::size_t limit_ = 0;
  bool atEnd_ = false;
  bool headerRead_ = false;
  std::uint32_t declaredTracks_ = 0;  // the header's count, at its full 16 bits
};

}  // namespace sonavel
