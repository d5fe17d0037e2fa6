#include <gtest/gtest.h>

#include <functional>

#include "consort_fixture.h"

namespace sonavel {
namespace {

using testing::ConsortFixture;

struct EditCase {
  const char* before;
  std::function<void(TConsort&)> command;
  const char* after;
  bool marks;  // modified and unchecked
};

void RunCases(const char* name, const std::vector<EditCase>& cases) {
  for (const auto& c : cases) {
    ConsortFixture f({{"1"}, {c.before}});
    f.grid.SetCursor(0, 1);
    // Checked first, so that the flag shows whether the command made it stale (a cell that does not
    // read has it false from the start).
    f.consort->CheckSyntax(false);
    const bool syntaxOk = f.consort->SyntaxOk();
    c.command(*f.consort);
    EXPECT_EQ(f.Text(0, 1), c.after) << name << " on '" << c.before << "'";
    EXPECT_EQ(f.consort->IsModified(), c.marks) << name << " on '" << c.before << "'";
    EXPECT_EQ(f.consort->SyntaxOk(), syntaxOk && !c.marks) << name << " on '" << c.before << "'";
  }
}

TEST(CellEditing, StepLetter) {
  auto up = [](TConsort& m) { m.StepLetter(true); };
  auto down = [](TConsort& m) { m.StepLetter(false); };
  RunCases("StepLetter", {
                             {"", up, "A", true},
                             {"", down, "A", true},
                             {"G", up, "A", true},
                             {"A", down, "G", true},
                             {"B3", up, "C3", true},  // the octave digit stays as written
                             {"Bb", up, "Cb", true},
                             {"S", up, "S", false},
                             {"=", up, "=", false},
                             {"4", down, "4", false},
                         });
  ConsortFixture f({{"1"}, {"4E+1"}});
  f.grid.SetCursor(0, 1);
  for (int i = 0; i < 7; ++i) f.consort->StepLetter(true);
  EXPECT_EQ(f.Text(0, 1), "4E+1");
}

TEST(CellEditing, SharpenAndFlatten) {
  auto sharp = [](TConsort& m) { m.Sharpen(); };
  auto flat = [](TConsort& m) { m.Flatten(); };
  RunCases("Sharpen/Flatten", {
                                  {"Bb", sharp, "B", true},
                                  {"F#", sharp, "F##", true},
                                  {"E+1", sharp, "E#+1", true},
                                  {"", sharp, "#", true},
                                  {"=", sharp, "=#", true},
                                  {"B", flat, "Bb", true},
                                  {"Eb", flat, "Ebb", true},
                                  {"F#", flat, "F", true},
                              });
}

TEST(CellEditing, StepComma) {
  auto up = [](TConsort& m) { m.StepComma(true); };
  auto down = [](TConsort& m) { m.StepComma(false); };
  RunCases("StepComma", {
                            {"E", up, "E+1", true},
                            {"E+1", up, "E+2", true},
                            {"E+1", down, "E", true},
                            {"E-1", down, "E-2", true},
                            {"E-1", up, "E", true},
                            {"E", down, "E-1", true},
                            {"G~", up, "G+1~", true},
                            {"E+1~", up, "E+2~", true},
                            {"", up, "", false},
                        });
  for (const char* bad : {"E+a", "E+", "E+1x"}) {
    ConsortFixture f({{"1"}, {bad}});
    f.grid.SetCursor(0, 1);
    f.consort->StepComma(true);
    EXPECT_EQ(f.Text(0, 1), bad);
    EXPECT_FALSE(f.consort->IsModified());
    ASSERT_EQ(f.prompts.AskedList().size(), 1u) << bad;
    EXPECT_EQ(f.prompts.AskedList()[0].Text, std::string("Impossible d'interpréter le texte ") + bad);
  }
}

// The octave buttons move the cell's own sounding octave by one, wherever its digit stands, and no
// other note: a following note that inherited the old octave is given it in writing.
TEST(CellEditing, StepOctaveMovesThisNoteAndNoOther) {
  struct Case {
    std::vector<std::string> voice;
    int col;
    bool up;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {{"E3-1"}, 0, true, {"E4-1"}},  // digit after the letter, a comma after it
      {{"E3-1"}, 0, false, {"E2-1"}},
      {{"4E"}, 0, true, {"5E"}},  // digit before the letter
      {{"3E+1"}, 0, false, {"2E+1"}},
      {{"Bb3"}, 0, true, {"Bb4"}},
      {{"5A4"}, 0, true, {"A5"}},       // two digits: the deciding one moves, one digit is left
      {{"E"}, 0, true, {"E4"}},         // inherited from the default octave
      {{"A5", "C"}, 1, true, {"A5", "C6"}},
      {{"A5", "F#-2~", "F#-1"}, 1, false, {"A5", "F#4-2~", "F#5-1"}},
      {{"C4", "E", "G"}, 0, true, {"C5", "E4", "G"}},  // the next note keeps the octave it had
      {{"C4", "=", "S", "", "E"}, 0, false, {"C3", "=", "S", "", "E4"}},
      {{"C4", "E5"}, 0, true, {"C5", "E5"}},
      {{"A5", "C", "D"}, 1, true, {"A5", "C6", "D5"}},
      {{"0C"}, 0, false, {"0C"}},  // octaves 0 to 9 only
      {{"C9"}, 0, true, {"C9"}},
      {{"A4", "="}, 1, true, {"A4", "="}},  // a hold follows its note
      {{"S"}, 0, true, {"S"}},
      {{""}, 0, true, {""}},
      {{"12"}, 0, true, {"12"}},
  };
  for (const auto& c : cases) {
    const std::string name = c.voice[c.col] + (c.up ? " up" : " down");
    std::vector<std::string> durations(c.voice.size(), "1");
    ConsortFixture f({durations, c.voice});
    f.consort->CheckSyntax(false);
    std::vector<int> before;
    for (int col = 0; col < f.grid.ColCount(); ++col) before.push_back(f.consort->CellAt(1, col)->Octave);
    f.grid.SetCursor(c.col, 1);
    f.consort->StepOctave(c.up);
    EXPECT_EQ(f.Row(1), c.after) << name;
    f.consort->CheckSyntax(false);
    const bool moved = f.Row(1) != c.voice;
    for (int col = 0; col < f.grid.ColCount(); ++col) {
      const TCellule* cell = f.consort->CellAt(1, col);
      if (cell->IsSilence) continue;
      const bool follows = cell->IsHold && col == c.col + 1;  // the hold of the note moved
      const int expected = before[col] + ((moved && (col == c.col || follows)) ? (c.up ? 1 : -1) : 0);
      EXPECT_EQ(cell->Octave, expected) << name << ", column " << col;
    }
  }
}

TEST(CellEditing, StepOctaveParsesATextTypedSinceTheLastCheck) {
  ConsortFixture f({{"1"}, {"C"}});
  f.consort->CheckSyntax(false);
  f.grid.SetCell(0, 1, "5C");  // typed: the cells are stale
  f.consort->MarkUnchecked();
  f.grid.SetCursor(0, 1);
  f.consort->StepOctave(true);
  EXPECT_EQ(f.Text(0, 1), "6C");

  // A column added since the last check has no cell yet.
  f.grid.SetColCount(2);
  f.grid.SetCell(1, 0, "1");
  f.grid.SetCell(1, 1, "D");
  f.grid.SetCursor(1, 1);
  f.consort->StepOctave(false);
  EXPECT_EQ(f.Text(1, 1), "D5");

  // Row 0 holds durations: nothing to do.
  f.grid.SetCursor(1, 0);
  f.consort->StepOctave(true);
  EXPECT_EQ(f.Text(1, 0), "1");
}

TEST(CellEditing, MoveColumnAndVoice) {
  ConsortFixture f({{"1", "1", "1"}, {"A", "A", "A"}, {"A", "A", "A"}});
  f.grid.SetCursor(0, 1);
  f.consort->MoveColumn(false);
  f.consort->MoveVoice(true);
  EXPECT_EQ(f.grid.Col(), 0);
  EXPECT_EQ(f.grid.Row(), 1);
  f.consort->MoveColumn(true);
  f.consort->MoveVoice(false);
  EXPECT_EQ(f.grid.Col(), 1);
  EXPECT_EQ(f.grid.Row(), 2);
  f.consort->MoveVoice(false);
  f.consort->MoveColumn(true);
  f.consort->MoveColumn(true);
  EXPECT_EQ(f.grid.Col(), 2);
  EXPECT_EQ(f.grid.Row(), 2);
  EXPECT_FALSE(f.consort->IsModified());
}

}  // namespace
}  // namespace sonavel
