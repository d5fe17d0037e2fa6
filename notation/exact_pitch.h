// The exact pitches of the notation: every note is a product of powers of 2, 3 and 5 times the A of
// octave 3, so that a scale or a comparison never depends on rounded cents.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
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

// The pitch each cell of one voice sounds, read from left to right as the cell parser reads them:
// the octave passes from cell to cell, a hold sounds the pitch before it, a silence sounds nothing.
// A cell that the parser finds faulty sounds nothing here. With `pythagorean` the commas are left out.
std::vector<std::optional<ExactPitch>> VoicePitches(const std::vector<std::string>& cellTexts, bool pythagorean);

}  // namespace sonavel
