// The import of a Standard MIDI File into the text of a tablature: one voice per MIDI channel, one
// column per moment at which a note starts or ends after quantisation to the chosen resolution.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "tabfile/tablature.h"

namespace sonavel {

class TLecteurMidi;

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

// The tempo bar's position at which an imported tablature plays.
inline constexpr int ImportTempoPosition = 100;

// What an import made: the tablature (its rows, and the tempo position ImportTempoPosition; no
// measure line, no instrument) and the resolution it used, which the file's division may make
// coarser than the one asked for.
struct ImportedMidi {
  Tablature Value;
  std::int32_t Resolution = 1;
};

// The tablature of the file at the resolution asked for (columns per quarter note; below 1 taken as
// 1). Throws MidiFileError when the file cannot be read ("Ne peut ouvrir le fichier ...") or states
// no division of the quarter note.
ImportedMidi ImportMidiFile(const std::string& fileName, std::int32_t resolution);
// The same from a reader that has parsed its data already.
ImportedMidi ImportMidi(const TLecteurMidi& reader, std::int32_t resolution);

// "Le fichier MIDI %s n'indique pas la durée d'une noire (division nulle) : il ne peut être importé"
std::string ZeroDivisionMessage(const std::string& fileName);

}  // namespace sonavel
