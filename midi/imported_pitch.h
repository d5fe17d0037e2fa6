// The pitches that the MIDI import writes: a key and the bend in force spelled as the notation writes
// it, and the glides of held notes whose bend moves step by step.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "midi/smf_reader.h"
#include "notation/tuning.h"

namespace sonavel {

// What the import could not spell exactly.
struct ImportPitchReport {
  int UnmatchedBends = 0;           // bent notes written on the nearest key
  double LargestDifference = 0.0;   // in cents, between what they sound and what is written
};

// What the user is told after an import that left bent notes unspelled, e.g. "3 notes infléchies sans
// orthographe exacte, écrites sur la touche la plus proche (écart maximal 12.50 cents)"; empty when
// every bent note was spelled.
std::string UnmatchedBendsMessage(const ImportPitchReport& report);

// The text of a struck note's cell: the octave digit when it differs from lastOctave (which follows
// the written octave), then the note. `bendCents` is the bend in force, none at the centre or when the
// bends are not read. A bent pitch that a spelling sounds within 0.05 cent takes it; keys below C0 take
// the nearest spelling in octave 0; every other note is written on its key with sharps.
// `written` receives the pitch class and deviation that the cell parser will give the text.
std::string NoteCellText(int key, std::optional<double> bendCents, int& lastOctave, ImportPitchReport& report,
                         ReducedPitch& written);

// A held note whose bend moves step by step to another pitch of the same key.
struct GlideTarget {
  std::int32_t Time;     // when the glide's column starts: one step before the first bend of the run
  std::uint8_t Channel;  // 1..16
  std::uint8_t Key;
  double Cents;          // the pitch reached, above A3
};

// The glides of the file, in time order. A run is two or more bends of a held note at one regular
// interval (within a tick); a run of 16, 24 ... bends is as many glides of eight steps, as the export
// writes glides one after the other. Only runs that end on a pitch that a spelling sounds count.
std::vector<GlideTarget> FindGlides(const TListeNote& notes, const std::vector<TEvtControl>& controls);

// The text of a glide target's cell, or none when no spelling of that key sounds the pitch or when
// the notation would not take it as the target of `start` (same pitch class, another deviation).
std::optional<std::string> GlideTargetText(const GlideTarget& glide, int& lastOctave, ReducedPitch& written);

}  // namespace sonavel
