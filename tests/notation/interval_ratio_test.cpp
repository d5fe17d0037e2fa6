// Intervals between exact pitches: the ratio read off the exponents, and its size in cents.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "notation/cellule.h"
#include "notation/exact_pitch.h"
#include "notation/interval_ratio.h"

namespace sonavel {
namespace {

ExactPitch Pitch(const char* text) {
  const auto pitch = NotePitch(text, 3, false);
  EXPECT_TRUE(pitch.has_value()) << text;
  return pitch.value_or(ExactPitch{});
}

TEST(IntervalRatio, JustAndPythagoreanIntervals) {
  struct Case {
    const char* lower;
    const char* upper;
    const char* ratio;
    double cents;
  } cases[] = {
      {"C3", "E3-1", "5/4", 386.314},      // just major third
      {"C3", "E3", "81/64", 407.820},      // Pythagorean major third
      {"E3-1", "G3", "6/5", 315.641},      // just minor third
      {"C3", "G3", "3/2", 701.955},        // fifth
      {"C3", "C#3", "2187/2048", 113.685}, // chromatic step
      {"D3", "D3+1", "81/80", 21.506},     // syntonic comma
      {"A3", "A3", "1/1", 0.0},            // unison
      {"C3", "C4", "2/1", 1200.0},         // octave
      {"C3", "E4-1", "5/2", 1586.314},     // compound major third
      {"C2", "G4", "6/1", 3101.955},       // two octaves and a fifth
      {"E3-1", "C3", "4/5", -386.314},     // descending just third
      {"G4", "C2", "1/6", -3101.955},      // descending compound
      {"Bb3", "B3", "2187/2048", 113.685}, // flat to natural
  };
  for (const Case& c : cases) {
    const ExactPitch interval = IntervalBetween(Pitch(c.lower), Pitch(c.upper));
    EXPECT_EQ(RatioText(interval), c.ratio) << c.lower << " to " << c.upper;
    EXPECT_NEAR(IntervalCents(interval), c.cents, 0.0005) << c.lower << " to " << c.upper;
  }
}

// Every ratio agrees with the cents the cell parser computes in floating point, and the fraction
// written out is the interval itself.
TEST(IntervalRatio, AgreesWithTheCellParser) {
  const char* texts[] = {"C3", "C#3", "Db3+1", "E3-1", "F#2-2", "G5", "Abb4", "B#3", "Cb3", "E1+3", "A3+1", "D8-4"};
  auto parserCents = [](const char* text) {
    TCellule cell(nullptr, 1, 0);
    EXPECT_TRUE(cell.Parse(text, nullptr, false)) << text;
    return static_cast<double>(cell.Key() - 69) * 100.0 + cell.Deviation;
  };
  for (const char* lower : texts) {
    for (const char* upper : texts) {
      const ExactPitch interval = IntervalBetween(Pitch(lower), Pitch(upper));
      const double cents = parserCents(upper) - parserCents(lower);
      EXPECT_NEAR(IntervalCents(interval), cents, 1e-6) << lower << " to " << upper;
      const auto terms = IntervalAsRatio(interval);
      ASSERT_TRUE(terms.has_value()) << lower << " to " << upper;
      const double ratio = static_cast<double>(terms->Numerator) / static_cast<double>(terms->Denominator);
      EXPECT_NEAR(std::log2(ratio) * 1200.0, cents, 1e-6) << lower << " to " << upper;
    }
  }
}

TEST(IntervalRatio, TermsTooLargeAreWrittenAsPowers) {
  // Forty commas up: 3^160 does not fit in 64 bits.
  const ExactPitch interval = IntervalBetween(Pitch("A3"), Pitch("A3+40"));
  EXPECT_FALSE(IntervalAsRatio(interval).has_value());
  EXPECT_EQ(RatioText(interval), "3^160/2^160\xC2\xB7" "5^40");
  EXPECT_NEAR(IntervalCents(interval), 40 * 21.506290, 0.001);
  EXPECT_EQ(RatioText(IntervalBetween(Pitch("A3+40"), Pitch("A3"))), "2^160\xC2\xB7" "5^40/3^160");
}

TEST(IntervalRatio, FactorizedByPrimes) {
  const std::pair<ExactPitch, const char*> cases[] = {
      {{-16, 15, -3}, "3^15 / (2^16 \xC2\xB7 5^3)"},  // 14348907/8192000
      {{-2, 0, 1}, "5 / 2^2"},
      {{1, 0, 0}, "2 / 1"},
      {{0, 0, 0}, "1 / 1"},
      {{4, -4, 1}, "(2^4 \xC2\xB7 5) / 3^4"},
  };
  for (const auto& [interval, text] : cases) EXPECT_EQ(FactorizedText(interval), text);
}

TEST(IntervalRatio, NotePitchReadsAsTheCellParser) {
  struct Case {
    const char* text;
    std::int64_t octave;
    bool pythagorean;
    std::optional<ExactPitch> expected;
  } cases[] = {
      {"E-1", 4, false, SpelledPitch('E', 0, -1, 4)},  // the octave carried into the cell
      {"E2-1", 4, false, SpelledPitch('E', 0, -1, 2)}, // its own octave wins
      {"#A", 3, false, SpelledPitch('A', 0, 0, 3)},    // an accidental before the letter is lost
      {"A#b#", 3, false, SpelledPitch('A', 1, 0, 3)},
      {"C+2~", 3, false, SpelledPitch('C', 0, 2, 3)},  // a glide starts from the note
      {"C+2", 3, true, SpelledPitch('C', 0, 0, 3)},    // Pythagorean: no commas
      {"=", 3, false, std::nullopt},
      {"S", 3, false, std::nullopt},
      {"", 3, false, std::nullopt},
      {"3", 3, false, std::nullopt},                   // no letter
      {"AB", 3, false, std::nullopt},                  // two letters
      {"A+", 3, false, std::nullopt},                  // bad correction
      {"A~~", 3, false, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(NotePitch(c.text, c.octave, c.pythagorean), c.expected) << c.text;
}

TEST(IntervalRatio, NotesAreNamedLetterAccidentalsOctaveCorrection) {
  struct Case {
    const char* text;
    std::int64_t octave;
    const char* name;
  } cases[] = {{"E-1", 3, "E3-1"}, {"4Bb+2", 3, "Bb4+2"}, {"C#", 5, "C#5"}, {"Abb~", 2, "Abb2"}, {"G+0", 3, "G3"}};
  for (const Case& c : cases) {
    const auto note = ReadNote(c.text, c.octave, false);
    ASSERT_TRUE(note.has_value()) << c.text;
    EXPECT_EQ(note->Name(), c.name);
  }
}

}  // namespace
}  // namespace sonavel
