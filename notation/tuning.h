// Exact pitch arithmetic in cents, with A = 0.
#pragma once
#include <cstdint>

namespace sonavel {

// Tuning constants in cents, computed once in extended precision.
struct TuningConstants {
  double WholeTone;      // 9/8
  double Limma;          // 256/243
  double ChromaticStep;  // 2187/2048
  double SyntonicComma;  // 81/80
};
const TuningConstants& Tuning();

// Cents of the note letter 'A'..'G' in the Pythagorean scale around A; 0 for any other character.
double NoteLetterCents(char letter);

inline constexpr std::uint16_t BendSpanCents = 400;
inline constexpr std::uint16_t BendSpanSteps = 16384;

struct ReducedPitch {
  std::int32_t OctaveShift = 0;
  std::uint8_t PitchClass = 0;
  double Deviation = 0.0;
};

// Reduces a pitch to the nearest equal-tempered key and a deviation in (-50, +50].
ReducedPitch ReducePitch(double cents);

// 12 x (octave + 2) + pitch class. Computed at full width, before any narrowing, so that an absurd
// octave never wraps round to a playable key: the result may lie far outside 0..127.
std::int64_t MidiKey(std::int64_t octave, int pitchClass);
// The octave as the signed 8-bit value that the MIDI output and the file writer take. Only meaningful
// for a playable key, where it always fits.
std::int8_t OctaveByte(std::int64_t octave);
// Whether a MIDI key can be sounded or written.
inline bool IsPlayableKey(std::int64_t key) { return key >= 0 && key <= 127; }
// The data byte of a note-on for a cell's velocity (1..128, one above the byte, so that 64 goes out
// as 63): never 0, which would end the note instead of striking it, never above 127.
inline int VelocityByte(int velocity) { return velocity <= 2 ? 1 : velocity >= 128 ? 127 : velocity - 1; }

// The 14-bit pitch-bend value of a deviation in cents, rounded half to even. Not clamped.
std::int64_t BendValue(double deviation);

}  // namespace sonavel
