// The pitches that the MIDI import writes: a key and the bend in force spelled as the notation writes
// it, and the glides of held notes whose bend moves step by step.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "midi/smf_reader.h"
#include "notation/pitch_spelling.h"
#include "notation/tuning.h"

namespace sonavel {

// What the import could not spell exactly.
struct ImportPitchReport {
  int UnmatchedBends = 0;           // notes of exact pitch written on their key, with sharps
  double LargestDifference = 0.0;   // in cents, between what such a cell sounds and what the file sounds
};

// What the user is told after an import that left notes of exact pitch unspelled, e.g. "3 notes
// infléchies sans orthographe exacte, écrites sur leur touche (écart maximal 12.50 cents entre ce qui
// est écrit et ce que joue le fichier)"; empty when every such note was spelled.
std::string UnmatchedBendsMessage(const ImportPitchReport& report);

// The exact pitch a note sounds in the file: its bend in cents, and how far from it a spelling may
// sound and still be the note (half a bend step at the channel's range, and a little for the
// arithmetic).
inline constexpr double ArithmeticTolerance = 0.001;
struct BentPitch {
  double Cents = 0.0;
  double Tolerance = SpellingTolerance;
};

// The text of a struck note's cell: the octave digit when it differs from lastOctave (which follows
// the written octave), then the note. `bent` is the bend in force, none when the file's notes are
// played on their keys (no bend read, or none in the whole file). A pitch that a spelling sounds
// within the tolerance takes it; keys below C0 take the nearest spelling in octave 0; every other
// note is written on its key with sharps, and counted in the report when it has an exact pitch.
// `written` receives the pitch class and deviation that the cell parser will give the text.
std::string NoteCellText(int key, std::optional<BentPitch> bent, int& lastOctave, ImportPitchReport& report,
                         ReducedPitch& written);

// A held note whose bend moves step by step to another pitch of the same key.
struct GlideTarget {
  std::int32_t Time;     // when the glide's column starts: one step before the first bend of the run
  std::uint8_t Channel;  // 1..16
  std::uint8_t Key;
  double Cents;          // the pitch reached, above A3
  double Tolerance;      // how exact that pitch is (BentPitch)
};

// The glides of the file, in time order. A run is two or more bends of a held note at one regular
// interval (within a tick); a run of 16, 24 ... bends is as many glides of eight steps, as the export
// writes glides one after the other. Only runs that end on a pitch that a spelling sounds count.
std::vector<GlideTarget> FindGlides(const TListeNote& notes, const std::vector<TEvtControl>& controls);

// The text of a glide target's cell, or none when no spelling of that key sounds the pitch or when
// the notation would not take it as the target of `start` (same pitch class, another deviation).
std::optional<std::string> GlideTargetText(const GlideTarget& glide, int& lastOctave, ReducedPitch& written);

}  // namespace sonavel
