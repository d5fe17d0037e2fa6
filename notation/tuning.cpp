#include "notation/tuning.h"

#include <cmath>

namespace sonavel {
namespace {

double CentsOfRatio(long double ratio) { return static_cast<double>(1200.0L * std::log2(ratio)); }

TuningConstants ComputeTuning() {
  TuningConstants t{};
  t.WholeTone = CentsOfRatio(9.0L / 8.0L);
  t.Limma = CentsOfRatio(256.0L / 243.0L);
  t.ChromaticStep = CentsOfRatio(2187.0L / 2048.0L);
  t.SyntonicComma = static_cast<double>(
      1200.0L * (4.0L * std::log2(1.5L) - 2.0L - std::log2(1.25L)));
  return t;
}

struct LetterTable {
  double cents[7];  // A..G
};

LetterTable ComputeLetters(const TuningConstants& t) {
  LetterTable l{};
  l.cents[0] = 0.0;                                   // A
  l.cents[1] = t.WholeTone;                           // B
  l.cents[2] = -4.0 * t.WholeTone - t.Limma;          // C
  l.cents[3] = -3.0 * t.WholeTone - t.Limma;          // D
  l.cents[4] = -2.0 * t.WholeTone - t.Limma;          // E
  l.cents[5] = -2.0 * t.WholeTone;                    // F
  l.cents[6] = -t.WholeTone;                          // G
  return l;
}

const LetterTable& Letters() {
  static const LetterTable table = ComputeLetters(Tuning());
  return table;
}

}  // namespace

const TuningConstants& Tuning() {
  static const TuningConstants constants = ComputeTuning();
  return constants;
}

double NoteLetterCents(char letter) {
  if (letter < 'A' || letter > 'G') return 0.0;
  return Letters().cents[letter - 'A'];
}

ReducedPitch ReducePitch(double p) {
  ReducedPitch r;
  if (!std::isfinite(p)) p = 0.0;
  std::int64_t shift = 1;
  // Whole octaves at once: the result equals repeated subtraction, at no cost for huge values.
  if (p >= 1500.0) {
    const double octaves = std::floor((p - 1500.0) / 1200.0) + 1.0;
    p -= octaves * 1200.0;
    shift += static_cast<std::int64_t>(octaves);
  }
  if (p < 300.0) {
    const double octaves = std::floor((300.0 - p) / 1200.0);
    p += octaves * 1200.0;
    shift -= static_cast<std::int64_t>(octaves);
    if (p < 300.0) {  // the floor leaves at most one octave to go
      p += 1200.0;
      --shift;
    }
  }
  // Rounding in the bulk steps can leave p a hair outside [300, 1500).
  while (p >= 1500.0) { p -= 1200.0; ++shift; }
  while (p < 300.0) { p += 1200.0; --shift; }
  int n = static_cast<int>(p * 0.01);
  if (n < 3) n = 3;
  if (n > 14) n = 14;
  int pitchClass = n - 3;
  double deviation = p - 100.0 * n;
  if (deviation > 50.0) {
    if (pitchClass == 11) {
      pitchClass = 0;
      ++shift;
    } else {
      ++pitchClass;
    }
    deviation = -(100.0 - deviation);
  }
  r.OctaveShift = static_cast<std::int32_t>(shift);
  r.PitchClass = static_cast<std::uint8_t>(pitchClass);
  r.Deviation = deviation;
  return r;
}

std::int8_t OctaveByte(std::int64_t octave) {
  return static_cast<std::int8_t>(static_cast<std::uint8_t>(static_cast<std::uint64_t>(octave) & 0xFFu));
}

std::int64_t MidiKey(std::int64_t octave, int pitchClass) { return 12 * (octave + 2) + pitchClass; }

std::int64_t BendValue(double deviation) {
  const double x = deviation * BendSpanSteps / BendSpanCents + BendSpanSteps / 2.0;
  if (!std::isfinite(x)) return BendSpanSteps / 2;
  if (x > 9.0e18 || x < -9.0e18) return x > 0 ? INT64_MAX : INT64_MIN;
  return static_cast<std::int64_t>(std::nearbyint(x));  // default rounding mode: half to even
}

}  // namespace sonavel
