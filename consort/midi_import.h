// The import of a Standard MIDI File into the text of a tablature: one voice per MIDI channel, one
// column per moment at which a note starts or ends after quantisation to the chosen resolution.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "files/message.h"
#include "midi/imported_pitch.h"
#include "midi/smf_reader.h"
#include "tabfile/tablature.h"

namespace sonavel {


// The items of the import dialog's resolution list; item k asks for 2^k columns per quarter note.
inline constexpr std::array<const char*, 9> ResolutionItems = {
    "1 - noire",           "1/2 - croche",           "1/4 - double croche",
    "1/8 - triple croche", "1/16 - quadruple croche", "1/32 - quintuple croche",
    "1/64",                "1/128",                  "1/256"};

// The resolution that an item of the list asks for; no item selected (or any index outside the
// list) asks for the first item's.
std::int32_t ResolutionOfItem(int index);
// The item that names a resolution: halving it down to 1, one item per halving.
int ItemOfResolution(std::int32_t resolution);

// The twelve pitch-class names, index = key modulo 12.
inline constexpr std::array<const char*, 12> NoteNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                          "F#", "G",  "G#", "A",  "A#", "B"};

// The tempo of a file that states none: 120 quarter notes a minute, as the MIDI standard says.
inline constexpr std::uint32_t DefaultFileTempo = 500000;
// The measure line of a tablature whose file states no time signature: the new window's.
inline constexpr const char* NoMeasureLine = "<mesure>";

// The tempo bar's position whose beat is nearest to a tempo in microseconds per quarter note.
int TempoPositionOf(std::uint32_t microsecondsPerQuarter);

// What an import made: the tablature (its rows, the tempo position nearest to the file's first
// tempo, the measure line of its first time signature; no instrument) and the resolution it used,
// which the file's division may make coarser than the one asked for.
struct ImportedMidi {
  Tablature Value;
  std::int32_t Resolution = 1;
  ImportPitchReport Pitches;  // the notes of exact pitch that could not be spelled
  // Notes that no cell holds: a voice plays one note at a time, so of a chord on one channel (or of
  // notes too short for the resolution) one note is kept; a note struck at the file's last moment
  // has no length.
  int NotesLeftOut = 0;
  // The file's tempo, in microseconds per quarter note (DefaultFileTempo when it states none).
  std::uint32_t FileTempo = DefaultFileTempo;
  // The file's bends were read and move some note: its notes are spelled at their exact pitches, which
  // "accorder juste après l'import" leaves as they are.
  bool BendsSpelled = false;
};

// What the user is told after an import, one sentence each, in this order: the tempo when no
// position of the tempo bar plays it exactly, the notes left out, the notes of exact pitch written
// on their keys. Empty when the tablature sounds as the file does.
std::vector<std::string> ImportNotices(const ImportedMidi& imported);

// The tablature of the file at the resolution asked for (columns per quarter note; below 1 taken as
// 1). Throws MidiFileError when the file cannot be read ("Ne peut ouvrir le fichier ..."), is
// damaged, states no division of the quarter note or would make a tablature larger than any reader
// accepts. With the bends read, the notes are written at their exact pitches where a spelling sounds
// them.
ImportedMidi ImportMidiFile(const std::string& fileName, std::int32_t resolution,
                            BendReading bends = BendReading::Read);
// The same from a reader that has parsed its data already (with or without the bends).
ImportedMidi ImportMidi(const TLecteurMidi& reader, std::int32_t resolution);

// "Le fichier MIDI %s n'indique pas la durée d'une noire (division nulle) : il ne peut être importé"
Message ZeroDivisionMessage(const std::string& fileName);
// A file whose chunks do not hold together (TLecteurMidi::Damage): nothing is imported, rather than
// a part the user would take for the whole. The damage is nested flattened (MessageId::MidiImportDamaged).
Message DamagedMessage(const std::string& fileName, const Message& damage);
// A file whose tablature would hold more than MaxTablatureCells cells, which no reader accepts.
Message TooLargeImportMessage(const std::string& fileName, std::size_t cells);

}  // namespace sonavel
