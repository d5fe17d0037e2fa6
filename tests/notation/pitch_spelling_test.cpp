#include <gtest/gtest.h>

#include <cmath>

#include "notation/exact_pitch.h"
#include "notation/pitch_spelling.h"
#include "notation/tuning.h"

namespace sonavel {
namespace {

double Cents(char letter, int accidentals, int commas, int octave) {
  return SpelledPitch(letter, accidentals, commas, octave).Octaves() * 1200.0L;
}

// Pitches that the notation writes come back with the spelling a musician writes: the fewest commas,
// then the fewest accidentals, and the octave of the letter.
TEST(PitchSpelling, SpelledPitchesComeBackAsWritten) {
  const struct {
    char letter;
    int accidentals, commas, octave;
    const char* text;
  } cases[] = {
      {'B', -1, 0, 3, "3Bb"},  {'A', 1, 0, 3, "3A#"},   {'E', 0, -1, 3, "3E-1"}, {'B', 1, 0, 3, "3B#"},
      {'C', -1, 0, 3, "3Cb"},  {'A', 0, 1, 4, "4A+1"},  {'F', 1, -2, 2, "2F#-2"}, {'G', -2, 9, 5, "5Gbb+9"},
      {'D', 2, -9, 0, "0D##-9"}, {'C', 0, 0, 0, "0C"},   {'G', 0, 0, 8, "8G"},
  };
  for (const auto& c : cases) {
    const auto s = MatchSpelling(Cents(c.letter, c.accidentals, c.commas, c.octave));
    ASSERT_TRUE(s) << c.text;
    EXPECT_EQ(s->Text(true), c.text);
    EXPECT_LT(std::abs(s->Difference), 1e-6) << c.text;
  }
  // B#3 sounds key 72: the written octave is the letter's, not the key's.
  EXPECT_EQ(ReducePitch(Cents('B', 1, 0, 3)).OctaveShift, 1);
}

// Every spelling tried reads back within a hundredth of a cent, whichever one is preferred for it,
// also a little off the exact pitch (a bend is rounded to 1/41 cent).
TEST(PitchSpelling, EveryCandidatePitchIsFound) {
  for (char letter = 'A'; letter <= 'G'; ++letter) {
    for (int a = -2; a <= 2; ++a) {
      for (int c = -9; c <= 9; ++c) {
        for (const int octave : {0, 4, 8}) {
          for (const double off : {0.0, 0.012, -0.012}) {
            const double cents = Cents(letter, a, c, octave) + off;
            if (cents > 5800.0) continue;  // beyond key 127
            const auto s = MatchSpelling(cents);
            ASSERT_TRUE(s) << letter << a << " " << c << " " << octave;
            EXPECT_NEAR(s->Cents(), cents, 0.02);
            EXPECT_LE(std::abs(s->Commas), std::abs(c));
          }
        }
      }
    }
  }
}

TEST(PitchSpelling, PitchesNoSpellingSounds) {
  // Half-way between spellings, beyond the notation's octaves, and not a number.
  EXPECT_FALSE(MatchSpelling(Cents('A', 0, 0, 3) + 0.9));
  EXPECT_FALSE(MatchSpelling(Cents('A', 0, 0, -1)));
  EXPECT_FALSE(MatchSpelling(NAN));
}

// Below C0 the notation has no octave digit: the nearest spelling in octave 0, and a pitch lower than
// them all is raised by octaves first.
TEST(PitchSpelling, BelowC0) {
  for (int key = 0; key < 24; ++key) {
    const double cents = (key - 69) * 100.0;
    const Spelling s = SpellingBelowC0(cents);
    EXPECT_EQ(s.Octave, 0) << key;
    EXPECT_LT(std::abs(s.Difference), 50.0) << key;
    EXPECT_NEAR(std::remainder(s.Cents() + s.Difference - cents, 1200.0), 0.0, 1e-6) << key;
  }
  EXPECT_EQ(SpellingBelowC0((23 - 69) * 100.0).Text(true), "0Cb+1");
}

TEST(ExactPitch, VoiceReadAsTheParserReadsIt) {
  const auto p = VoicePitches({"C3", "E-1", "=", "S", "G#", "A4~", "A+1", "AB", "=", "3", "A+x", "Bb2"}, false);
  ASSERT_EQ(p.size(), 12u);
  EXPECT_EQ(p[0], SpelledPitch('C', 0, 0, 3));
  EXPECT_EQ(p[1], SpelledPitch('E', 0, -1, 3));
  EXPECT_EQ(p[2], p[1]);
  EXPECT_FALSE(p[3]);
  EXPECT_EQ(p[4], SpelledPitch('G', 1, 0, 3));  // the octave passes through the silence
  EXPECT_EQ(p[5], SpelledPitch('A', 0, 0, 4));
  EXPECT_EQ(p[6], SpelledPitch('A', 0, 1, 4));
  EXPECT_FALSE(p[7]);  // two letters: faulty
  EXPECT_FALSE(p[8]);  // a hold of a faulty cell
  EXPECT_FALSE(p[9]);
  EXPECT_FALSE(p[10]);
  EXPECT_EQ(p[11], SpelledPitch('B', -1, 0, 2));
  EXPECT_EQ(VoicePitches({"A+1"}, true)[0], SpelledPitch('A', 0, 0, 3));
  // The exponents are those of the ratios: E3-1 is 5/4 above C3, Bb 16/9 above C.
  const ExactPitch c3 = SpelledPitch('C', 0, 0, 3);
  const ExactPitch e = SpelledPitch('E', 0, -1, 3);
  EXPECT_EQ((ExactPitch{e.Two - c3.Two, e.Three - c3.Three, e.Five - c3.Five}), (ExactPitch{-2, 0, 1}));
  // And the cents agree with the parser's tuning.
  EXPECT_NEAR(static_cast<double>(e.Octaves() * 1200.0L),
              NoteLetterCents('E') - Tuning().SyntonicComma, 1e-9);
}

}  // namespace
}  // namespace sonavel
