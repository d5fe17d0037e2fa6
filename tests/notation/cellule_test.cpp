#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "notation/cellule.h"
#include "notation/tuning.h"

namespace sonavel {
namespace {

// Parses one voice row left to right, as the syntax check does.
struct Voice {
  std::vector<std::unique_ptr<TCellule>> cells;
  std::vector<bool> ok;

  explicit Voice(const std::vector<std::string>& texts, bool pythagorean = false) {
    TCellule* prev = nullptr;
    for (int c = 0; c < static_cast<int>(texts.size()); ++c) {
      cells.push_back(std::make_unique<TCellule>(prev, 1, c));
      ok.push_back(cells.back()->Parse(texts[static_cast<std::size_t>(c)], prev, pythagorean));
      prev = cells.back().get();
    }
  }
  const TCellule& operator[](std::size_t i) const { return *cells[i]; }
};

TEST(Cellule, ConstructorDefaults) {
  const TCellule c(nullptr, 2, 5);
  EXPECT_EQ(c.Row, 2);
  EXPECT_EQ(c.Col, 5);
  EXPECT_EQ(c.PitchClass, 9);
  EXPECT_EQ(c.Velocity, 64);
  EXPECT_EQ(c.Octave, 0);
  EXPECT_FALSE(c.IsSilence || c.IsHold || c.GlissStart || c.GlissTarget);
}

// Single cells (first column): key, deviation, result and message.
TEST(Cellule, ParseSingleCells) {
  struct Row { const char* text; bool pyth; bool ok; const char* error; bool silence; int key; double deviation; };
  const Row rows[] = {
      {"A", false, true, "", false, 69, 0},
      {"A4", false, true, "", false, 81, 0},
      {"4A", false, true, "", false, 81, 0},
      {"", false, false, "Aucune indication dans la cellule.", true, -1, 0},
      {"xyz", false, false, "Aucune indication dans la cellule.", true, -1, 0},
      {"S", false, true, "", true, -1, 0},
      {"AS", false, true, "", true, -1, 0},
      {"S3", false, true, "", true, -1, 0},
      {"#A", false, true, "", false, 69, 0},
      {"A#", false, true, "", false, 70, 13.685},
      {"AB#", false, false, "Note exprimée plusieurs fois", false, 70, 13.685},
      {"A+1", false, true, "", false, 69, 21.506},
      {"A+1", true, true, "", false, 69, 0},
      {"A+13", false, true, "", false, 72, -20.42},  // thirteen commas: 279.58 cents above A3
      {"A1+1", false, true, "", false, 45, 21.506},
      {"A+", false, false, " correction mal exprimée", false, 69, 0},
      {"A+", true, true, "", false, 69, 0},
      {"A+99999999999", false, false, " correction mal exprimée", false, 69, 0},
      {"3", false, false, "Note non trouvée", false, -1, 0},
      {"A~~", false, false, "~ surnuméraire", false, 69, 0},
      {"Abb", false, true, "", false, 67, -27.37},
      {"A#b", false, true, "", false, 69, 0},
      {"B#3", false, true, "", false, 72, 17.595},
      {"Cb3", false, true, "", false, 59, -19.550},
      {"E3-1", false, true, "", false, 64, -19.551},
      // Keys the MIDI output has not: a fault of their own, the fields kept.
      {"B9", false, false, "Note hors des touches MIDI (0 à 127) : elle ne peut être jouée", false, 143, 3.91},
      {"C0bbbbbb-99", false, false, "Note hors des touches MIDI (0 à 127) : elle ne peut être jouée", false, -4, 20.49},
      {"G8", false, true, "", false, 127, -3.91},
      {"C0bb-2", false, true, "", false, 21, 23.75},
      {"=", false, true, "", true, -1, 0},      // a hold in the first column is a silence
      {"=~", false, true, "", true, -1, 0},
  };
  for (const auto& r : rows) {
    Voice v({r.text}, r.pyth);
    const TCellule& c = v[0];
    EXPECT_EQ(v.ok[0], r.ok) << r.text;
    EXPECT_EQ(c.ErrorText, r.error) << r.text;
    EXPECT_EQ(c.IsSilence, r.silence) << r.text;
    if (r.key >= 0) {
      EXPECT_EQ(c.Key(), r.key) << r.text;
      EXPECT_NEAR(c.Deviation, r.deviation, 0.01) << r.text;
    }
  }
  // "Note non trouvée" leaves the fields of 160000 cents: far outside the keyboard.
  Voice lost({"3"});
  EXPECT_EQ(lost[0].OctaveShift, 134);
  EXPECT_EQ(lost[0].PitchClass, 1);
  EXPECT_NEAR(lost[0].Deviation, 0, 1e-9);
  EXPECT_FALSE(IsPlayableKey(lost[0].Key()));
  // 'A+14300' lies many octaves up: its full-width key must not wrap round to a playable one.
  Voice huge({"A+14300"});
  EXPECT_FALSE(IsPlayableKey(huge[0].Key()));
  EXPECT_FALSE(huge.ok[0]);
  EXPECT_TRUE(Voice({"A~~"})[0].GlissStart);
}

TEST(Cellule, InheritanceAndHolds) {
  Voice a({"B#3", "C"});
  EXPECT_EQ(a[1].Octave, 3);
  EXPECT_EQ(a[1].Key(), 60);

  Voice b({"A4", "S", "C"});
  EXPECT_EQ(b[2].Key(), 72);

  Voice c({"C#4", "="});
  EXPECT_TRUE(c[1].IsHold);
  EXPECT_EQ(c[1].PitchClass, 1);
  EXPECT_EQ(c[1].Octave, 4);
  EXPECT_DOUBLE_EQ(c[1].Deviation, c[0].Deviation);

  Voice d({"S", "=", "="});
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(d[i].IsSilence) << i;

  // A held glide after a silence is a silence and starts no glide: the next note is struck.
  Voice e({"S", "=~", "A+1"});
  EXPECT_TRUE(e[1].IsSilence);
  EXPECT_FALSE(e[1].GlissStart);
  EXPECT_FALSE(e[2].GlissTarget);
  EXPECT_TRUE(e.ok[2]);
}

TEST(Cellule, Glissandi) {
  // A glide bends the key it starts on: its target is another pitch of that key, in the same octave
  // (the octave as it sounds: 'B#3' is the C above B3).
  struct Row { const char* from; const char* to; bool ok; bool target; };
  const Row rows[] = {{"A~", "A+1", true, true},   {"A~", "A", false, true},
                      {"A~", "B", false, true},    {"A3~", "A4+1", false, true},
                      {"E3~", "E4-1", false, true}, {"C4~", "B#3-1", true, true},
                      {"A~", "S", true, false},    {"A~", "=", true, false},
                      {"=~", "A+1", true, false}};
  for (const auto& r : rows) {
    Voice v({r.from, r.to});
    EXPECT_EQ(v.ok[1], r.ok) << r.from << " -> " << r.to;
    EXPECT_EQ(v[1].GlissTarget, r.target) << r.from << " -> " << r.to;
    if (!r.ok) {
      EXPECT_EQ(v[1].ErrorText, "glissando mal employé");
    }
  }
  // A held glide continues the note and glides from it.
  Voice held({"A", "=~", "A+1"});
  EXPECT_TRUE(held[1].GlissStart);
  EXPECT_TRUE(held[2].GlissTarget);
  EXPECT_TRUE(held.ok[2]);
  // A glide in the last column has nowhere to go: the check finds it at fault where it starts.
  Voice last({"A", "A+1~"});
  EXPECT_TRUE(last.ok[1]);
  TCellule end = last[1];
  EXPECT_FALSE(CheckLastColumn(end));
  EXPECT_EQ(end.ErrorText, "glissando mal employé");
  TCellule plain = last[0];
  EXPECT_TRUE(CheckLastColumn(plain));
}

TEST(Cellule, ReparseAfterTextChangedToSilence) {
  TCellule first(nullptr, 1, 0), second(&first, 1, 1);
  first.Parse("A~", nullptr, false);
  second.Parse("A+1", &first, false);
  EXPECT_TRUE(second.GlissTarget);
  first.Parse("S", nullptr, false);
  second.Parse("A+1", &first, false);
  EXPECT_TRUE(first.IsSilence);
  EXPECT_FALSE(first.IsHold || first.GlissStart);
  EXPECT_FALSE(second.GlissTarget);
}

}  // namespace
}  // namespace sonavel
