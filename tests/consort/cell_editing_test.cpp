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
    f.consort->SyntaxOk = f.consort->LastCellOk = true;
    c.command(*f.consort);
    EXPECT_EQ(f.Text(0, 1), c.after) << name << " on '" << c.before << "'";
    EXPECT_EQ(f.consort->Modified, c.marks) << name << " on '" << c.before << "'";
    EXPECT_EQ(f.consort->SyntaxOk, !c.marks) << name << " on '" << c.before << "'";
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
    EXPECT_FALSE(f.consort->Modified);
    ASSERT_EQ(f.prompts.AskedList().size(), 1u) << bad;
    EXPECT_EQ(f.prompts.AskedList()[0].Text, std::string("Impossible d'interpréter le texte ") + bad);
  }
}

TEST(CellEditing, StepOctave) {
  struct Case { std::vector<std::string> voice; int col; bool up; const char* after; int octave; };
  const Case cases[] = {
      {{"E"}, 0, true, "4E", 4},
      {{"3E+1"}, 0, false, "2E+1", 2},
      {{"1C"}, 0, false, "1C", 1},
      {{"A4"}, 0, true, "5A4", 4},         // the digit after the letter still decides
      {{"9C"}, 0, true, "9C", 9},          // stops at 9: "10" would read as octave 0
      {{"A5", "C"}, 1, true, "6C", 6},     // inherited octave
      {{""}, 0, true, "", -1},
      {{"12"}, 0, true, "12", -1},
  };
  for (const auto& c : cases) {
    std::vector<std::string> durations(c.voice.size(), "1");
    ConsortFixture f({durations, c.voice});
    f.consort->CheckSyntax(false);
    f.grid.SetCursor(c.col, 1);
    f.consort->StepOctave(c.up);
    EXPECT_EQ(f.Text(c.col, 1), c.after) << c.voice.back();
    if (c.octave >= 0) {
      EXPECT_EQ(f.consort->CellAt(1, c.col)->Octave, c.octave) << c.voice.back();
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
  EXPECT_EQ(f.Text(1, 1), "5D");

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
  EXPECT_FALSE(f.consort->Modified);
}

}  // namespace
}  // namespace sonavel
