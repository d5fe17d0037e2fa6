/*
 * Tests the TConsort model itself. It covers the cells attached to voice positions and their Prev
 * links, and a model built without output or timer. It also covers EnsureCells, program changes
 * per voice channel, voices past sixteen, syntax checking with and without showing faults, Select,
 * ColumnDuration, and cells freed when the grid shrinks. Most tests use a ConsortFixture, whose
 * recorder captures the MIDI sent and whose prompts record what was asked.
 */
#include <gtest/gtest.h>

#include "consort_fixture.h"

namespace sonavel {
namespace {

using testing::ConsortFixture;

// Row 0 holds durations and gets no cell; each of the 3 voices × 4 columns gets one, whose Prev is
// its left neighbour and null in column 0.
TEST(Model, ConstructorAttachesACellToEveryVoicePosition) {
  ConsortFixture f({{"1", "1", "1", "1"}, {"A", "B", "C", "D"}, {"", "", "", ""}, {"E", "", "", ""}});
  int cells = 0;
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) {
      TCellule* cell = f.consort->CellAt(row, col);
      if (row == 0) {
        EXPECT_EQ(cell, nullptr);
        continue;
      }
      ASSERT_NE(cell, nullptr);
      ++cells;
      EXPECT_EQ(cell->Row, row);
      EXPECT_EQ(cell->Col, col);
      EXPECT_EQ(cell->Prev, col == 0 ? nullptr : f.consort->CellAt(row, col - 1));
    }
  }
  EXPECT_EQ(cells, 12);
  EXPECT_EQ(f.consort->CurrentColumn(), 0);
  EXPECT_EQ(f.consort->BeatMs(), 0);
  // A fresh model is unmodified, and both syntax flags stay false until a check runs.
  EXPECT_FALSE(f.consort->IsModified() || f.consort->SyntaxOk() || f.consort->LastCellOk());

  // The first cell of voice 3 inherits nothing from voice 1: octave 3.
  f.grid.SetCell(0, 1, "A5");
  f.consort->CheckSyntax(false);
  EXPECT_EQ(f.consort->CellAt(3, 0)->Octave, 3);
}

// "Xq" makes the check fail; with no timer or output, the transport calls only move the column and
// give the grid back for editing.
TEST(Model, AModelWithoutOutputOrTimerChecksAndTransportCommandsOnlyReleaseTheGrid) {
  MemoryGrid grid(3, 2);
  grid.SetRow(0, {"1", "1", "1"});
  grid.SetRow(1, {"A", "Xq", "C"});
  ScriptedPrompts prompts;
  TConsort model(grid, "", prompts);
  EXPECT_FALSE(model.HasPlayback());
  model.SetInstrument(5);  // no output: nothing to send, nothing to fail
  model.CheckSyntax(false);
  EXPECT_FALSE(model.SyntaxOk());
  model.GoToColumn(2);
  grid.SetEditing(false);
  model.PlayColumn(2);
  model.Advance();
  EXPECT_EQ(model.CurrentColumn(), 2);
  model.Rewind();
  EXPECT_EQ(model.CurrentColumn(), 0);
  // Rewind puts the grid cursor back on column 0 and turns editing back on after it was switched
  // off above.
  EXPECT_EQ(grid.Col(), 0);
  EXPECT_TRUE(grid.Editing());
  EXPECT_FALSE(model.Gliding());
}

TEST(Model, EnsureCellsAttachesOnlyTheMissingCells) {
  ConsortFixture f({{"1", "1"}, {"A", "B"}, {"C", "D"}});
  TCellule* oldLast1 = f.consort->CellAt(1, 1);
  TCellule* oldFirst2 = f.consort->CellAt(2, 0);
  // Widening to 4 columns leaves columns 2 and 3 without cells until EnsureCells attaches them,
  // linked to their left neighbours, while the old cells keep their addresses.
  f.grid.SetColCount(4);
  f.consort->EnsureCells();
  EXPECT_EQ(f.consort->CellAt(1, 1), oldLast1);
  EXPECT_EQ(f.consort->CellAt(2, 0), oldFirst2);
  for (int row : {1, 2}) {
    EXPECT_EQ(f.consort->CellAt(row, 2)->Prev, f.consort->CellAt(row, 1));
    EXPECT_EQ(f.consort->CellAt(row, 3)->Prev, f.consort->CellAt(row, 2));
    EXPECT_EQ(f.consort->CellAt(row, 3)->Col, 3);
  }
}

TEST(Model, SetInstrumentSendsOneProgramChangePerVoice) {
  struct Row { int instrument; std::uint8_t programByte; };
  // Instruments 1 to 128 become program bytes 0 to 127, so 20 sends 19, and 0 also sends 0.
  for (const Row r : {Row{20, 19}, Row{1, 0}, Row{128, 127}, Row{0, 0}}) {
    ConsortFixture f({{"1"}, {"A"}, {"A"}, {"A"}});
    f.recorder->Clear();
    f.consort->SetInstrument(r.instrument);
    const auto bytes = f.recorder->Bytes();
    // 0xC0 | channel is the MIDI program-change status, so there is one message on each of
    // channels 0, 1 and 2, one per voice.
    const std::vector<std::uint8_t> expected = {0xC0, r.programByte, 0xC1, r.programByte, 0xC2, r.programByte};
    EXPECT_EQ(bytes, expected) << r.instrument;
  }
}

TEST(Model, VoicesBeyondSixteenAreCheckedButGetNoChannel) {
  std::vector<std::vector<std::string>> rows(21, std::vector<std::string>{"A"});
  rows[0] = {"1"};
  rows[20] = {"3"};  // faulty: still reported
  ConsortFixture f(rows);
  f.recorder->Clear();
  f.consort->SetInstrument(5);
  // 20 voices give only 16 program changes, each on a channel 0 to 15.
  EXPECT_EQ(f.recorder->Events().size(), 16u);
  for (const auto& e : f.recorder->Events()) EXPECT_LE(e.Packed & 0x0F, 15u);
  // Voice 17 has no channel and reports muted, as does row 0.
  EXPECT_TRUE(f.consort->IsMuted(17));
  EXPECT_TRUE(f.consort->IsMuted(0));
  f.consort->CheckSyntax(false);
  // Row 20's "3" still fails the check even though that voice has no channel.
  EXPECT_FALSE(f.consort->SyntaxOk());
}

TEST(Model, CheckSyntaxShowsEveryFaultyCellVoiceByVoice) {
  ConsortFixture f({{"1", "1", "1", "1", "1", "1"},
                    {"A", "B", "C", "D", "E", "3"},      // column 5 of voice 1
                    {"AB", "F~", "G", "B", "C", "D"}});  // column 0 and column 2 of voice 2
  // With 3 visible columns, showing the fault in column 5 needs the grid scrolled so column 5 is
  // the left column.
  f.grid.SetVisibleColCount(3);
  struct Shown { int col, row, left; std::string text; };
  std::vector<Shown> shown;
  // Record where the grid stood when each box was shown.
  class Watch : public Prompts {
   public:
    Watch(MemoryGrid& g, std::vector<Shown>& s) : grid_(g), shown_(s) {}
    void Message(const std::string& text) override {
      shown_.push_back({grid_.Col(), grid_.Row(), grid_.LeftCol(), text});
    }
    // Every question is answered Ok, so checking goes on past each fault.
    Answer Question(PromptKind, const std::string&, Buttons) override { return Answer::Ok; }
   private:
    MemoryGrid& grid_;
    std::vector<Shown>& shown_;
  } watch(f.grid, shown);
  TConsort model(f.grid, "", 1, f.timer, f.midi, watch);
  model.CheckSyntax(true);
  // Faults are reported voice by voice and left to right: voice 1 column 5, then voice 2 columns 0
  // and 2.
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].col, 5); EXPECT_EQ(shown[0].row, 1); EXPECT_EQ(shown[0].left, 5);
  EXPECT_EQ(shown[0].text, "Note non trouvée");
  EXPECT_EQ(shown[1].col, 0); EXPECT_EQ(shown[1].row, 2); EXPECT_EQ(shown[1].left, 0);
  EXPECT_EQ(shown[1].text, "Note exprimée plusieurs fois");
  EXPECT_EQ(shown[2].col, 2); EXPECT_EQ(shown[2].row, 2); EXPECT_EQ(shown[2].left, 2);
  EXPECT_EQ(shown[2].text, "glissando mal employé");
  EXPECT_FALSE(model.SyntaxOk());
  EXPECT_TRUE(model.LastCellOk());  // the last cell parsed, 'D', passed
}

// The "3" in voice 1 column 0 fails the check without any message or selection change.
TEST(Model, CheckSyntaxWithoutShowLeavesTheSelectionAlone) {
  ConsortFixture f({{"1", "1"}, {"3", "A"}});
  const GridRect before{1, 1, 1, 1};
  f.grid.SetSelection(before);
  f.consort->CheckSyntax(false);
  EXPECT_TRUE(f.prompts.AskedList().empty());
  EXPECT_EQ(f.grid.Selection(), before);
  EXPECT_FALSE(f.consort->SyntaxOk());

  // Replacing the "3" at column 0 of voice 1 lets the whole check pass.
  f.grid.SetCell(0, 1, "A");
  f.consort->CheckSyntax(false);
  EXPECT_TRUE(f.consort->SyntaxOk());
  EXPECT_TRUE(f.consort->LastCellOk());
}

TEST(Model, SelectColumnOrCell) {
  ConsortFixture f({{"1", "1", "1", "1", "1"}, {"A", "A", "A", "A", "A"}, {"A", "A", "A", "A", "A"},
                    {"A", "A", "A", "A", "A"}, {"A", "A", "A", "A", "A"}});
  // A row of -1 selects the whole column 4 across all rows and leaves the cursor on the last row;
  // Select(2, 1) picks the single cell at column 1 of voice 2.
  f.consort->Select(-1, 4);
  EXPECT_EQ(f.grid.Selection(), (GridRect{4, 0, 4, 4}));
  EXPECT_EQ(f.grid.Col(), 4);
  EXPECT_EQ(f.grid.Row(), 4);
  f.consort->Select(2, 1);
  EXPECT_EQ(f.grid.Selection(), (GridRect{1, 2, 1, 2}));
  EXPECT_EQ(f.grid.Col(), 1);
  EXPECT_EQ(f.grid.Row(), 2);
}

TEST(Model, ColumnDuration) {
  struct Row { const char* text; int beatMs; double ms; double beats; };
  // For example, "3/2" at 500 ms is 750 ms, or 1.5 beats; "1/0" gives 0; "/4" at 400 gives 100 ms;
  // an empty duration counts as one beat; and 2147483647 at 2000 ms is computed in double without
  // overflow.
  const Row rows[] = {{"3/2", 500, 750, 1.5},   {"1/3", 500, 500.0 / 3, 1.0 / 3}, {"1", 810, 810, 1},
                      {"1/0", 500, 0, 0},       {"/4", 400, 100, 0.25},            {"", 600, 600, 1},
                      {"2147483647", 2000, 2000.0 * 2147483647.0, 2147483647.0}};
  for (const auto& r : rows) {
    ConsortFixture f({{r.text}, {"A"}});
    f.consort->SetBeatMs(r.beatMs);
    EXPECT_DOUBLE_EQ(f.consort->ColumnDuration(0, false), r.ms) << r.text;
    EXPECT_DOUBLE_EQ(f.consort->ColumnDuration(0, true), r.beats) << r.text;
  }
}

TEST(Model, CellsOfLostRowsAndColumnsAreReleased) {
  // Run under AddressSanitizer, a leak or a dangling Prev shows here.
  ConsortFixture f({{"1", "1", "1"}, {"A", "=", "C~"}, {"C", "D", "E"}});
  f.consort->CheckSyntax(false);
  // Shrinking to 1 column and 2 rows, then growing back, drops cells whose Prev links the regrown
  // cells must not reuse.
  f.grid.SetColCount(1);
  f.grid.SetRowCount(2);
  f.grid.SetColCount(3);
  f.grid.SetRowCount(4);
  f.consort->CheckSyntax(false);
  for (int row = 1; row < 4; ++row) {
    for (int col = 0; col < 3; ++col) ASSERT_NE(f.consort->CellAt(row, col), nullptr);
  }
  // After rechecking, a regrown cell's Prev points at its current left neighbour.
  EXPECT_EQ(f.consort->CellAt(1, 1)->Prev, f.consort->CellAt(1, 0));
}

}  // namespace
}  // namespace sonavel
