// The exact pitches of the notation: every note is a product of powers of 2, 3 and 5 times the A of
// octave 3, so that a scale or a comparison never depends on rounded cents.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonavel {

// 2^Two x 3^Three x 5^Five, relative to A3.
struct ExactPitch {
  std::int64_t Two = 0;
  std::int64_t Three = 0;
  std::int64_t Five = 0;
  bool operator==(const ExactPitch&) const = default;
  // The pitch in octaves above A3 (for ordering; exact values stay in the exponents).
  long double Octaves() const;
};

// The exact pitch of a letter with its accidentals (sharps positive), syntonic commas and octave
// number, as the cell parser sounds it.
ExactPitch SpelledPitch(char letter, int accidentals, std::int64_t commas, std::int64_t octave);

// A note as a cell writes it: letter, accidentals (sharps positive), syntonic commas and octave.
struct WrittenNote {
  char Letter = 0;
  int Accidentals = 0;
  std::int64_t Commas = 0;
  std::int64_t Octave = 3;
  ExactPitch Pitch() const;
  // Letter, accidentals, octave, then the correction: "E3-1", "C#4", "Bb2+2".
  std::string Name() const;
};

// The note that a cell's text writes, in `octave` unless the text writes its own; none for a hold, a
// silence or a text that the cell parser finds faulty. With `pythagorean` the commas are left out.
std::optional<WrittenNote> ReadNote(std::string_view cellText, std::int64_t octave, bool pythagorean);

// The pitch that a note cell's text names, in `octave` unless the text writes its own; none for a
// hold, a silence or a text that the cell parser finds faulty. With `pythagorean` the commas are left
// out. The model's parsed cell gives the octave (its `Octave`), so one cell is read without its voice.
std::optional<ExactPitch> NotePitch(std::string_view cellText, std::int64_t octave, bool pythagorean);

// The pitch each cell of one voice sounds, read from left to right as the cell parser reads them:
// the octave passes from cell to cell, a hold sounds the pitch before it, a silence sounds nothing.
// A cell that the parser finds faulty sounds nothing here. With `pythagorean` the commas are left out.
std::vector<std::optional<ExactPitch>> VoicePitches(const std::vector<std::string>& cellTexts, bool pythagorean);

}  // namespace sonavel
