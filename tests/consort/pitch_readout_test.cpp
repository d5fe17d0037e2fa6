// The pitch read-out of a cell, the fault marks of the check and the place the check's boxes name.
#include <gtest/gtest.h>

#include "notation/duration.h"

#include "consort/consort.h"
#include "consort/fault_marks.h"
#include "consort/pitch_readout.h"
#include "midi/tmidi.h"
#include "consort/syntax_check.h"
#include "consort_fixture.h"

namespace sonavel::testing {
namespace {

using Lines = std::vector<std::string>;

const std::vector<std::vector<std::string>> Chords = {
    {"1", "1/2", "2", "3"},
    {"C3", "=", "S", "A"},
    {"E3-1", "E4-1", "AB", "A"},
    {"G3", "S", "=", "A~"},
};

TEST(PitchReadout, WhatEachKindOfCellSays) {
  struct Case {
    const char* name;
    int col;
    int row;
    Lines lines;
  } cases[] = {
      {"a just third over a bass",
       0,
       2,
       {"Voix 2, colonne 1 : E3-1", "325,93 Hz, -19,551 cents du tempéré (E3)",
        "voix 1 (C3) : 5/4 au-dessus, +386,314 cents", "voix 3 (G3) : 6/5 au-dessous, -315,641 cents"}},
      {"the bass under it", 0, 1,
       {"Voix 1, colonne 1 : C3", "260,74 Hz, -5,865 cents du tempéré (C3)",
        "voix 2 (E3-1) : 5/4 au-dessous, -386,314 cents", "voix 3 (G3) : 3/2 au-dessous, -701,955 cents"}},
      {"a hold shows the note held", 1, 1,
       {"Voix 1, colonne 2 : tenue de C3", "260,74 Hz, -5,865 cents du tempéré (C3)",
        "voix 2 (E4-1) : 5/2 au-dessous, -1586,314 cents"}},
      {"a silence", 2, 1, {"Voix 1, colonne 3 : silence"}},
      {"a hold after a silence is one", 2, 3, {"Voix 3, colonne 3 : silence"}},
      {"a faulty cell", 2, 2, {"Voix 2, colonne 3 : faute, Note exprimée plusieurs fois"}},
      {"a unison, and an octave carried on past a faulty cell", 3, 3,
       {"Voix 3, colonne 4 : A3", "440,00 Hz, 0,000 cents du tempéré (A3)", "voix 1 (A3) : 1/1, unisson",
        "voix 2 (A4) : 2/1 au-dessous, -1200,000 cents"}},
      {"a whole beat", 0, 0, {"Colonne 1 : durée 1 temps"}},
      {"half a beat", 1, 0, {"Colonne 2 : durée 1/2 de temps"}},
      {"outside the grid", 4, 1, {}},
  };
  ConsortFixture f(Chords);
  PitchReadout readout(*f.consort);
  for (const Case& c : cases) EXPECT_EQ(readout.Lines(c.col, c.row), c.lines) << c.name;
  EXPECT_EQ(OneLine(readout.Lines(2, 1)), "Voix 1, colonne 3 : silence");
  EXPECT_EQ(OneLine({"a", "b", "c"}), "a ; b ; c");
}

TEST(PitchReadout, FollowsTheTextsAndThePythagoreanMode) {
  ConsortFixture f(Chords);
  PitchReadout readout(*f.consort);
  ASSERT_EQ(readout.Lines(0, 2).at(2), "voix 1 (C3) : 5/4 au-dessus, +386,314 cents");

  // Played Pythagorean, the comma is left out: the third is 81/64.
  f.consort->SetPythagorean(true);
  EXPECT_EQ(readout.Lines(0, 2).at(0), "Voix 2, colonne 1 : E3");
  EXPECT_EQ(readout.Lines(0, 2).at(2), "voix 1 (C3) : 81/64 au-dessus, +407,820 cents");
  f.consort->SetPythagorean(false);

  // A changed octave carries on to the hold of the next column.
  f.grid.SetCell(0, 1, "C2");
  readout.TextsChanged(0);
  EXPECT_EQ(readout.Lines(0, 2).at(2), "voix 1 (C2) : 5/2 au-dessus, +1586,314 cents");
  EXPECT_EQ(readout.Lines(1, 1).at(0), "Voix 1, colonne 2 : tenue de C2");

  // A new voice, pasted or added, is read too.
  f.grid.SetRowCount(5);
  f.grid.SetCell(0, 4, "G2");
  readout.ShapeChanged();
  EXPECT_EQ(readout.Lines(0, 4).at(1), "195,56 Hz, -3,910 cents du tempéré (G2)");
}

// At another diapason every frequency moves with A3, and the line says which diapason it is.
TEST(PitchReadout, FrequenciesAtTheDiapason) {
  ConsortFixture f(Chords);
  const std::pair<double, const char*> cases[] = {
      {440.0, "260,74 Hz, -5,865 cents du tempéré (C3)"},
      {415.0, "245,93 Hz (la3 = 415 Hz), -5,865 cents du tempéré (C3)"},
      {415.3, "246,10 Hz (la3 = 415,3 Hz), -5,865 cents du tempéré (C3)"},
  };
  for (const auto& [hz, line] : cases) {
    TuningSetup setup;
    setup.DiapasonHz = hz;
    f.midi.SetTuning(setup);
    PitchReadout readout(*f.consort);
    EXPECT_EQ(readout.Lines(0, 1).at(1), line) << hz;
  }
}

// A ratio with a term above a thousand is also given by its primes.
TEST(PitchReadout, LargeRatiosAreFactorizedToo) {
  ConsortFixture f({{"1"}, {"A"}, {"A+2"}, {"C4-3"}});
  PitchReadout readout(*f.consort);
  const Lines lines = readout.Lines(0, 2);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], "voix 1 (A3) : 6561/6400 = 3^8 / (2^8 \xC2\xB7 5^2) au-dessus, +43,013 cents");
  // Terms of a thousand or less stay as they are.
  EXPECT_EQ(readout.Lines(0, 1).at(1).find(" = "), std::string::npos);
}

// Corrections of millions of commas put a note far beyond the keys: the read-out says the fault the
// check finds, never figures of a note that cannot sound.
TEST(PitchReadout, NotesBeyondTheKeysReadAsTheirFault) {
  ConsortFixture f({{"1"}, {"A+2000000"}, {"A-40000"}});
  PitchReadout readout(*f.consort);
  for (const int voice : {1, 2}) {
    EXPECT_EQ(readout.Lines(0, voice),
              Lines{"Voix " + std::to_string(voice) +
                    ", colonne 1 : faute, Note hors des touches MIDI (0 à 127) : elle ne peut être jouée"});
  }
}

// A cursor move parses the columns up to the cursor's and no further: the cells to the right keep
// what the last check left in them.
TEST(PitchReadout, ParsesOnlyUpToTheColumnRead) {
  ConsortFixture f({{"1", "1", "1"}, {"A", "B", "C"}});
  f.consort->EnsureCells();
  PitchReadout readout(*f.consort);
  f.grid.SetCell(2, 1, "AB");
  readout.Lines(1, 1);
  EXPECT_TRUE(f.consort->CellAt(1, 2)->ErrorText.empty());
  readout.Lines(2, 1);
  EXPECT_EQ(f.consort->CellAt(1, 2)->ErrorText, "Note exprimée plusieurs fois");
}

TEST(FaultMarks, FromTheCheckUntilCorrected) {
  ConsortFixture f({{"1", "1", "1", "1"}, {"A", "H", "A~", "A"}, {"C", "D", "E", "AB"}});
  FaultMarks marks;
  int checks = 0;
  f.consort->OnChecked([&] {
    ++checks;
    marks.Collect(*f.consort);
  });
  f.consort->CheckSyntax(false);
  EXPECT_EQ(checks, 1);
  ASSERT_EQ(marks.Count(), 3u);
  EXPECT_EQ(*marks.At(1, 1), "Aucune indication dans la cellule.");
  EXPECT_EQ(*marks.At(3, 1), "glissando mal employé");
  EXPECT_EQ(*marks.At(3, 2), "Note exprimée plusieurs fois");
  EXPECT_EQ(marks.At(0, 1), nullptr);

  // Corrected: the mark goes. Still wrong: the mark takes the new message.
  f.grid.SetCell(1, 1, "B");
  marks.TextChanged(*f.consort, 1, 1);
  EXPECT_EQ(marks.At(1, 1), nullptr);
  f.grid.SetCell(3, 2, "3");
  marks.TextChanged(*f.consort, 3, 2);
  EXPECT_EQ(*marks.At(3, 2), "Note non trouvée");
  // The glide mended where its "~" was written: the mark of the cell it reached goes.
  f.grid.SetCell(2, 1, "A");
  marks.TextChanged(*f.consort, 2, 1);
  EXPECT_EQ(marks.At(3, 1), nullptr);
  // Faults made since the check are not marked before the next one.
  f.grid.SetCell(0, 2, "X");
  marks.TextChanged(*f.consort, 0, 2);
  EXPECT_EQ(marks.At(0, 2), nullptr);
  f.consort->CheckSyntax(false);
  EXPECT_NE(marks.At(0, 2), nullptr);
  EXPECT_EQ(marks.Count(), 2u);
  marks.Clear();
  EXPECT_TRUE(marks.Empty());
}

TEST(SyntaxCheckShown, EachBoxNamesItsPlace) {
  ConsortFixture f({{"1", "1", "1", "1", "1"}, {"A", "B", "C", "D", "E"}, {"A", "A~", "B", "H", "E"}});
  ScriptedPrompts prompts;
  EXPECT_EQ(CheckSyntaxShown(*f.consort, prompts), 2);
  const auto& asked = prompts.AskedList();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].Text, "glissando mal employé");
  EXPECT_EQ(asked[0].Informative, "Voix 2, colonne 3 (glissando parti de la colonne 2)");
  EXPECT_EQ(asked[1].Text, "Aucune indication dans la cellule.");
  EXPECT_EQ(asked[1].Informative, "Voix 2, colonne 4");
  EXPECT_EQ(asked[1].Choices, Buttons::OkStop);
}

// A badly written duration is a fault of its column, shown first and marked on row 0 until mended;
// a glide in the last column is at fault where it starts.
TEST(SyntaxCheckShown, DurationsAndAGlideWithNowhereToGo) {
  ConsortFixture f({{"1", "1,5", "0"}, {"A", "B", "C~"}});
  FaultMarks marks;
  f.consort->OnChecked([&] { marks.Collect(*f.consort); });
  ScriptedPrompts prompts;
  EXPECT_EQ(CheckSyntaxShown(*f.consort, prompts), 3);
  EXPECT_FALSE(f.consort->SyntaxOk());
  const auto& asked = prompts.AskedList();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].Text, BadDurationMessage);
  EXPECT_EQ(asked[0].Informative, "Durée de la colonne 2");
  EXPECT_EQ(asked[1].Informative, "Durée de la colonne 3");
  EXPECT_EQ(asked[2].Text, "glissando mal employé");
  EXPECT_EQ(asked[2].Informative, "Voix 1, colonne 3");
  ASSERT_NE(marks.At(1, 0), nullptr);
  EXPECT_EQ(*marks.At(1, 0), BadDurationMessage);
  f.grid.SetCell(1, 0, "3/2");
  marks.TextChanged(*f.consort, 1, 0);
  EXPECT_EQ(marks.At(1, 0), nullptr);
  ASSERT_NE(marks.At(2, 1), nullptr);
  f.grid.SetCell(2, 1, "C");
  marks.TextChanged(*f.consort, 2, 1);
  EXPECT_EQ(marks.At(2, 1), nullptr);
}

// More voices than channels: said once, before the faults.
TEST(SyntaxCheckShown, VoicesBeyondSixteenAreSaidOnce) {
  std::vector<std::vector<std::string>> rows{{"1"}};
  for (int v = 0; v < 18; ++v) rows.push_back({"A"});
  ConsortFixture f(rows);
  ScriptedPrompts prompts;
  EXPECT_EQ(CheckSyntaxShown(*f.consort, prompts), 0);
  EXPECT_EQ(prompts.Texts(), std::vector<std::string>{VoicesNotPlayedMessage(18)});
  EXPECT_EQ(VoicesNotPlayedMessage(16), "");
}

}  // namespace
}  // namespace sonavel::testing
