#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "notation/tuning.h"

namespace sonavel {
namespace {

TEST(Tuning, ConstantsAreTheJustRatios) {
  const auto& t = Tuning();
  EXPECT_NEAR(t.WholeTone, 203.910, 0.0005);
  EXPECT_NEAR(t.Limma, 90.225, 0.0005);
  EXPECT_NEAR(t.ChromaticStep, 113.685, 0.0005);
  EXPECT_NEAR(t.SyntonicComma, 21.506, 0.0005);
  EXPECT_NEAR(t.SyntonicComma, 1200.0 * std::log2(81.0 / 80.0), 1e-9);
  EXPECT_NEAR(t.Limma + t.ChromaticStep, t.WholeTone, 1e-9);
}

TEST(Tuning, LetterTable) {
  struct Row { char letter; double cents; };
  const Row rows[] = {{'A', 0}, {'B', 203.910}, {'C', -905.865}, {'D', -701.955},
                      {'E', -498.045}, {'F', -407.820}, {'G', -203.910}};
  for (const auto& r : rows) EXPECT_NEAR(NoteLetterCents(r.letter), r.cents, 0.0005) << r.letter;
}

TEST(Tuning, ReducePitchWorkedValues) {
  struct Row { double cents; int shift; int pitchClass; double deviation; int key; };
  const Row rows[] = {
      {-905.865, 0, 0, -5.865, 60},   {-701.955, 0, 2, -1.955, 62}, {-498.045, 0, 4, 1.955, 64},
      {-407.820, 0, 5, -7.820, 65},   {-203.910, 0, 7, -3.910, 67}, {0, 0, 9, 0, 69},
      {203.910, 0, 11, 3.910, 71},    {-792.180, 0, 1, 7.820, 61},  {317.595, 1, 0, 17.595, 72},
      {-1019.550, -1, 11, -19.550, 59}, {-519.551, 0, 4, -19.551, 64}, {21.506, 0, 9, 21.506, 69},
      // exact boundaries
      {1500, 2, 0, 0, -1}, {300, 1, 0, 0, -1}, {350, 1, 0, 50, -1}, {350.001, 1, 1, -49.999, -1},
  };
  for (const auto& r : rows) {
    const ReducedPitch p = ReducePitch(r.cents);
    EXPECT_EQ(p.OctaveShift, r.shift) << r.cents;
    EXPECT_EQ(p.PitchClass, r.pitchClass) << r.cents;
    EXPECT_NEAR(p.Deviation, r.deviation, 0.001) << r.cents;
    if (r.key >= 0) {
      EXPECT_EQ(MidiKey(3 + p.OctaveShift, p.PitchClass), r.key) << r.cents;
    }
  }
}

TEST(Tuning, ReducePitchOfHugeValuesIsArithmetic) {
  const auto start = std::chrono::steady_clock::now();
  const ReducedPitch high = ReducePitch(2000000000.0 * 21.506);
  const ReducedPitch low = ReducePitch(-2000000000.0 * 21.506);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_LT(elapsed, std::chrono::seconds(1));  // a loop per octave would take minutes
  EXPECT_GT(high.OctaveShift, 30000000);
  EXPECT_LT(low.OctaveShift, -30000000);
  for (const auto& p : {high, low}) {
    EXPECT_LE(p.PitchClass, 11);
    EXPECT_GT(p.Deviation, -50.0);
    EXPECT_LE(p.Deviation, 50.0);
  }
  // Same result as octave-by-octave reduction for moderate values.
  for (double cents : {12345.678, -54321.5, 2699.999, 2700.0}) {
    double p = cents;
    int shift = 1;
    while (p >= 1500) { p -= 1200; ++shift; }
    while (p < 300) { p += 1200; --shift; }
    const ReducedPitch r = ReducePitch(cents);
    const int n = static_cast<int>(p * 0.01);
    const double dev = p - 100 * n;
    EXPECT_NEAR(r.Deviation, dev > 50 ? dev - 100 : dev, 1e-6) << cents;
  }
  EXPECT_TRUE(IsPlayableKey(60));
  EXPECT_FALSE(IsPlayableKey(MidiKey(3 + high.OctaveShift, high.PitchClass)));
}

TEST(Tuning, BendValues) {
  struct Row { double deviation; std::int64_t value; };
  const Row rows[] = {{0, 8192},      {50, 10240},   {-50, 6144},           {17.595, 8913},
                      {-5.865, 7952}, {1, 8233},     {-1, 8151},            {-200, 0},
                      {0.01220703125, 8192} /* 8192.5 ties to even */,     {0.03662109375, 8194} /* 8193.5 */};
  for (const auto& r : rows) EXPECT_EQ(BendValue(r.deviation), r.value) << r.deviation;
}

TEST(Tuning, JustChordFromCellFields) {
  // C3, E3-1, G3: the just major triad 4:5:6, recomputed from the reduced fields back to cents.
  const auto& t = Tuning();
  auto absolute = [](double pitch) {
    const ReducedPitch r = ReducePitch(pitch);
    return 1200.0 * (3 + r.OctaveShift) + 100.0 * r.PitchClass + r.Deviation;
  };
  const double c = absolute(NoteLetterCents('C'));
  const double e = absolute(NoteLetterCents('E') - t.SyntonicComma);
  const double g = absolute(NoteLetterCents('G'));
  EXPECT_NEAR(e - c, 386.314, 0.001);
  EXPECT_NEAR(g - c, 701.955, 0.001);
  EXPECT_NEAR(absolute(NoteLetterCents('E')) - c, 407.820, 0.001);  // Pythagorean third
}

}  // namespace
}  // namespace sonavel
