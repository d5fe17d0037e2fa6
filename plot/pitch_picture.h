// The pitch picture of a tablature: every sounding note as a mark from its onset to its end at its
// exact pitch, in beats and cents, ready to be laid out by a view or a file writer.
#pragma once
#include <array>
#include <vector>

#include "consort/consort.h"
#include "consort/grid.h"
#include "notation/lattice.h"

namespace sonavel {

// One note as drawn: a bar at one pitch over the columns it sounds in (its holds included), or a
// glide's slope across its start column, from the start's pitch to the target's.
struct PitchMark {
  int Voice = 1;       // from 1
  int Column = 0;      // onset column, from 0
  int EndColumn = 1;   // the column after the last one the mark covers
  double Cents = 0.0;  // above the equal-tempered C0: (MIDI key - 24) x 100 + deviation
  double EndCents = 0.0;  // where the mark ends: a glide's target, else Cents
  bool Glide = false;
  bool Muted = false;
  ExactPitch Pitch;    // the exact pitch at onset
  LatticePoint Point;  // its pitch class
};

struct PitchPicture {
  int Columns = 0;
  int Voices = 0;
  // Where each column starts, in beats from the start of the piece; one more value than columns,
  // the last being the end of the piece. Columns of no, negative or unreadable duration are empty.
  std::vector<double> ColumnStarts{0.0};
  // Voice by voice, each voice's marks in column order and never overlapping.
  std::vector<PitchMark> Marks;
  // Where each voice's marks begin in Marks; one more value than voices, the last Marks.size().
  std::vector<std::size_t> VoiceStarts{0};
  std::vector<bool> MutedVoices;  // [voice - 1]
  // The lowest and highest cents of the marks; both 0 when nothing sounds.
  double LowestCents = 0.0;
  double HighestCents = 0.0;
};

struct PitchOptions {
  bool Pythagorean = false;
  // Indexed by voice 1..16 as the model's mute flags; voices beyond 16 never sound and count as muted.
  std::array<bool, MaxVoices + 1> Mute{};
};

// Parses every voice cell of the grid as the syntax check does (without touching any model), and
// keeps what sounds: silences, faulty cells, holds of what does not sound and keys outside the MIDI
// range are left out.
PitchPicture BuildPitchPicture(const TabGrid& grid, const PitchOptions& options);

// The cents above the equal-tempered C0 of a parsed, sounding cell.
double CentsAboveC0(const TCellule& cell);

// The first mark of a voice that still sounds at or after `column`: where a view showing columns
// from `column` on starts drawing that voice. An index into picture.Marks; the voice's end when none.
std::size_t FirstMarkFrom(const PitchPicture& picture, int voice, int column);

// The pitch classes that sound in a column (muted voices left out), and those of the whole picture;
// each sorted, without repeats.
std::vector<LatticePoint> SoundingPoints(const PitchPicture& picture, int column);
std::vector<LatticePoint> AllPoints(const PitchPicture& picture);

}  // namespace sonavel
