// Blocks of cells through the clipboard's tab-separated text, and the paste and clear edits with
// the edits that take them back.
#include <gtest/gtest.h>

#include "consort/cell_block.h"
#include "consort/consort.h"
#include "files/limits.h"
#include "consort_fixture.h"

namespace sonavel::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

Rows Texts(const TabGrid& grid) {
  Rows rows(static_cast<std::size_t>(grid.RowCount()));
  for (int row = 0; row < grid.RowCount(); ++row) {
    for (int col = 0; col < grid.ColCount(); ++col) rows[static_cast<std::size_t>(row)].push_back(grid.Cell(col, row));
  }
  return rows;
}

TEST(CellBlock, TabSeparatedTextBothWays) {
  struct Case {
    const char* name;
    const char* text;
    Rows block;
    const char* written;  // BlockToTsv of the block
  } cases[] = {
      {"one cell", "A3", {{"A3"}}, "A3\n"},
      {"a row", "C3\tE-1\t=", {{"C3", "E-1", "="}}, "C3\tE-1\t=\n"},
      {"rows with a final line end", "1\t1/2\nA\tB\n", {{"1", "1/2"}, {"A", "B"}}, "1\t1/2\nA\tB\n"},
      {"line ends of a spreadsheet", "A\tB\r\nC\tD\r\n", {{"A", "B"}, {"C", "D"}}, "A\tB\nC\tD\n"},
      {"empty cells kept", "\tA\t\n\t\t", {{"", "A", ""}, {"", "", ""}}, "\tA\t\n\t\t\n"},
      {"short lines padded", "A\nB\tC\tD\n\n", {{"A", "", ""}, {"B", "C", "D"}, {"", "", ""}}, "A\t\t\nB\tC\tD\n\t\t\n"},
      {"a lone line end is one empty cell", "\n", {{""}}, "\n"},
  };
  for (const Case& c : cases) {
    const CellBlock block = TsvToBlock(c.text);
    EXPECT_EQ(block.Rows, c.block) << c.name;
    EXPECT_EQ(BlockToTsv(block), c.written) << c.name;
    EXPECT_EQ(TsvToBlock(BlockToTsv(block)), block) << c.name;
  }
  EXPECT_EQ(TsvToBlock("").Height(), 0);
  // A tab or a line end inside a cell would change the block's shape on the way back.
  EXPECT_EQ(BlockToTsv({{{"A\tB", "C\r\nD"}}}), "A B\tC  D\n");
}

TEST(CellBlock, CopyThenPasteElsewhere) {
  ConsortFixture f({{"1", "1/2", "2"}, {"A3", "C4", "="}, {"C3", "E-1", "S"}});
  const std::string text = BlockToTsv(CopyBlock(f.grid, {1, 1, 2, 2}));
  EXPECT_EQ(text, "C4\t=\nE-1\tS\n");
  const CellEdit paste = PasteEdit(f.grid, {0, 1, 0, 1}, TsvToBlock(text), MaxVoices);
  EXPECT_FALSE(RefusedEdit(paste));
  ApplyCellEdit(*f.consort, paste);
  EXPECT_EQ(Texts(f.grid), (Rows{{"1", "1/2", "2"}, {"C4", "=", "="}, {"E-1", "S", "S"}}));
  EXPECT_TRUE(f.consort->IsModified());
  EXPECT_FALSE(f.consort->SyntaxOk() || f.consort->LastCellOk());
}

// Pasting, then applying the edit that takes it back, gives the grid of before, shape included;
// pasting again gives the pasted grid.
TEST(CellBlock, PasteGrowsTheShapeAndIsTakenBack) {
  const Rows before = {{"1", "1"}, {"A", "B"}, {"C", "D"}};
  struct Case {
    const char* name;
    GridRect selection;
    const char* text;
    Rows after;
  } cases[] = {
      {"inside", {0, 1, 0, 1}, "E\tF", {{"1", "1"}, {"E", "F"}, {"C", "D"}}},
      {"past the last column", {1, 1, 1, 1}, "E\tF\tG", {{"1", "1", "", ""}, {"A", "E", "F", "G"}, {"C", "D", "", ""}}},
      {"past the last voice", {1, 2, 1, 2}, "E\nF", {{"1", "1"}, {"A", "B"}, {"C", "E"}, {"", "F"}}},
      {"both ways", {1, 2, 1, 2}, "E\tF\nG\tH",
       {{"1", "1", ""}, {"A", "B", ""}, {"C", "E", "F"}, {"", "G", "H"}}},
      {"durations too", {0, 0, 0, 0}, "3/2\t1/2\nG\tE", {{"3/2", "1/2"}, {"G", "E"}, {"C", "D"}}},
      {"one cell fills the selection", {0, 1, 1, 2}, "=", {{"1", "1"}, {"=", "="}, {"=", "="}}},
      {"a selection backwards", {1, 2, 0, 1}, "E\tF", {{"1", "1"}, {"E", "F"}, {"C", "D"}}},
  };
  for (const Case& c : cases) {
    ConsortFixture f(before);
    const CellEdit paste = PasteEdit(f.grid, c.selection, TsvToBlock(c.text), MaxVoices);
    const CellEdit undo = ApplyCellEdit(*f.consort, paste);
    EXPECT_EQ(Texts(f.grid), c.after) << c.name;
    ApplyCellEdit(*f.consort, undo);
    EXPECT_EQ(Texts(f.grid), before) << c.name;
    ApplyCellEdit(*f.consort, paste);
    EXPECT_EQ(Texts(f.grid), c.after) << c.name;
    // The cells of new rows and columns are there for the next check.
    f.consort->CheckSyntax(false);
    EXPECT_NE(f.consort->CellAt(f.grid.RowCount() - 1, f.grid.ColCount() - 1), nullptr) << c.name;
  }
}

TEST(CellBlock, PasteAddsVoicesUpToTheMostAndDropsTheRest) {
  Rows rows = {{"1"}};
  for (int v = 1; v <= 14; ++v) rows.push_back({"A"});
  ConsortFixture f(rows);  // 14 voices
  const CellEdit paste = PasteEdit(f.grid, {0, 13, 0, 13}, TsvToBlock("B\nC\nD\nE\nF\n"), MaxVoices);
  EXPECT_EQ(paste.Rows, MaxVoices + 1);
  EXPECT_EQ(paste.Texts.Rows, (Rows{{"B"}, {"C"}, {"D"}, {"E"}}));
  ApplyCellEdit(*f.consort, paste);
  EXPECT_EQ(f.grid.RowCount(), MaxVoices + 1);
  EXPECT_EQ(f.grid.Cell(0, 16), "E");

  // With a tablature already at its most, nothing is added and the lines beyond are dropped.
  const CellEdit full = PasteEdit(f.grid, {0, 16, 0, 16}, TsvToBlock("X\nY\n"), MaxVoices);
  EXPECT_EQ(full.Rows, MaxVoices + 1);
  EXPECT_EQ(full.Texts.Rows, (Rows{{"X"}}));
}

TEST(CellBlock, ClearEmptiesTheSelectionAndIsTakenBack) {
  const Rows before = {{"1", "1/2", "2"}, {"A3", "C4", "="}, {"C3", "E-1", "S"}};
  ConsortFixture f(before);
  const CellEdit clear = ClearEdit(f.grid, {2, 2, 1, 0});
  const CellEdit undo = ApplyCellEdit(*f.consort, clear);
  EXPECT_EQ(Texts(f.grid), (Rows{{"1", "", ""}, {"A3", "", ""}, {"C3", "", ""}}));
  ApplyCellEdit(*f.consort, undo);
  EXPECT_EQ(Texts(f.grid), before);
}

TEST(CellBlock, TextsTheFileCannotStoreAreRefused) {
  ConsortFixture f({{"1", "1"}, {"A", "B"}, {"C", "D"}});
  struct Case {
    GridRect at;
    const char* text;
    const char* message;
  } cases[] = {
      {{0, 1, 0, 1}, "A\t<b>", "La cellule ne peut être enregistrée (voix 1, colonne 2) : elle contient « < »"},
      {{1, 2, 1, 2}, "E\n<", "La cellule ne peut être enregistrée (voix 3, colonne 2) : elle contient « < »"},
      {{0, 0, 0, 0}, "1/TR", "La cellule ne peut être enregistrée (ligne des durées, colonne 1) : elle contient « /TR »"},
  };
  for (const Case& c : cases) {
    const auto message = RefusedEdit(PasteEdit(f.grid, c.at, TsvToBlock(c.text), MaxVoices));
    ASSERT_TRUE(message.has_value()) << c.text;
    EXPECT_EQ(Text(*message), c.message);
  }
  // "/TR" is only a fault among the durations.
  EXPECT_FALSE(RefusedEdit(PasteEdit(f.grid, {0, 1, 0, 1}, TsvToBlock("1/TR"), MaxVoices)));
  // A block wider than any file may hold.
  const CellEdit wide = PasteEdit(f.grid, {0, 1, 0, 1}, {{std::vector<std::string>(400000, "A")}}, MaxVoices);
  const auto message = RefusedEdit(wide);
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(Text(*message), "Tablature trop grande pour être enregistrée : " +
                                std::to_string(std::size_t(wide.Cols) * std::size_t(wide.Rows)) + " cellules, " +
                                std::to_string(MaxTablatureCells) + " au plus");
}

}  // namespace
}  // namespace sonavel::testing
