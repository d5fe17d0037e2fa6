// Spelling a sounding pitch in the notation: which letter, accidentals, commas and octave sound it
// exactly. Used to read back the pitches that a MIDI file gives as a key and a bend.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace sonavel {

struct Spelling {
  char Letter = 'A';
  int Accidentals = 0;  // sharps positive, flats negative
  int Commas = 0;       // syntonic commas
  int Octave = 3;       // the octave number written with the letter
  double Difference = 0.0;  // sounding pitch minus the spelled pitch, in cents

  // The cell's text: octave digit (when asked for), letter, accidentals, correction; "4Bb-1".
  std::string Text(bool withOctave) const;
  // The spelled pitch in cents above A3, as the cell parser computes it.
  double Cents() const;
};

// The spellings tried: every letter with -2..+2 accidentals and -9..+9 commas.
inline constexpr int MaxSpelledAccidentals = 2;
inline constexpr int MaxSpelledCommas = 9;
// How close a spelling must sound to be taken when nothing says how exact the pitch is.
inline constexpr double SpellingTolerance = 0.05;

// The spelling of a pitch (cents above A3) within `tolerance` cents and in octave 0..9, preferring
// the fewest commas, then the fewest accidentals; none when no spelling sounds it.
std::optional<Spelling> MatchSpelling(double cents, double tolerance = SpellingTolerance);

// The spelling in octave 0 nearest to a pitch below C0, which the notation cannot write in its own
// octave; a pitch lower than every such spelling is first raised by whole octaves.
Spelling SpellingBelowC0(double cents);

}  // namespace sonavel
