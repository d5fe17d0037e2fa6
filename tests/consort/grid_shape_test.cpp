/*
 * Tests how the consort model reshapes its grid: inserting, deleting and adding columns and
 * voices, adding several at once, and filling empty cells. Each test builds a ConsortFixture from
 * rows and sets the grid selection, which decides where the operation acts. It then calls one
 * operation on `f.consort` and compares every row, read back through AllRows. Some tests also
 * check the modified, syntax and last-cell flags, and which prompts were asked. A grid of 17 rows,
 * the duration row plus 16 voices, is the largest these tests accept.
 */
#include <gtest/gtest.h>

#include "consort_fixture.h"

namespace sonavel {
namespace {

using testing::ConsortFixture;
using Rows = std::vector<std::vector<std::string>>;

// Reads every row of the fixture's grid, top to bottom, into one value so a whole grid can be
// compared at once.
Rows AllRows(const ConsortFixture& f) {
  Rows rows;
  for (int r = 0; r < f.grid.RowCount(); ++r) rows.push_back(f.Row(r));
  return rows;
}

// GridRect reads {left col, top row, right col, bottom row}, so {2, 1, 2, 1} is column 2 of voice
// 1, and the empty column goes in before it.
TEST(GridShape, InsertColumnAtTheSelectionsLeftEdge) {
  ConsortFixture f({{"1", "2", "3", "4"}, {"A", "B", "C", "D"}});
  f.grid.SetSelection({2, 1, 2, 1});
  f.consort->InsertColumn();
  EXPECT_EQ(AllRows(f), (Rows{{"1", "2", "", "3", "4"}, {"A", "B", "", "C", "D"}}));
  EXPECT_TRUE(f.consort->IsModified());
  // A shape change marks the model modified and drops the syntax flag until the next check.
  EXPECT_FALSE(f.consort->SyntaxOk());

  ConsortFixture g({{"1", "2", "3", "4"}, {"A", "B", "C", "D"}});
  // The insertion lands at the left edge of the span, column 1, not at the cursor's column 3.
  g.grid.SetSelection({1, 1, 3, 1});  // spanning 1..3, cursor at 3
  g.consort->InsertColumn();
  EXPECT_EQ(g.Row(1), (std::vector<std::string>{"A", "", "B", "C", "D"}));
}

TEST(GridShape, InsertVoice) {
  ConsortFixture f({{"1", "1"}, {"A", "B"}, {"C", "D"}});
  f.grid.SetSelection({1, 0, 1, 0});  // on the duration row: inserts before voice 1
  EXPECT_TRUE(f.consort->InsertVoice());
  EXPECT_EQ(AllRows(f), (Rows{{"1", "1"}, {"", ""}, {"A", "B"}, {"C", "D"}}));

  // Row 3 holds "C", "D" after the first insertion, so the new voice goes in before it.
  f.grid.SetSelection({0, 3, 0, 3});
  f.consort->InsertVoice();
  EXPECT_EQ(AllRows(f), (Rows{{"1", "1"}, {"", ""}, {"A", "B"}, {"", ""}, {"C", "D"}}));
}

// 17 rows are the duration row and 16 voices, so no voice can be added; AddSeveral(2, 5) adds its
// 2 columns and silently drops the 5 voices, asking nothing.
TEST(GridShape, NoMoreThanSixteenVoices) {
  Rows rows(17, std::vector<std::string>{"A"});
  ConsortFixture f(rows);
  f.consort->CheckSyntax(false);
  EXPECT_FALSE(f.consort->AddVoice());
  EXPECT_FALSE(f.consort->InsertVoice());
  f.consort->AddSeveral(2, 5);
  EXPECT_EQ(f.grid.RowCount(), 17);
  EXPECT_EQ(f.grid.ColCount(), 3);
  EXPECT_TRUE(f.prompts.AskedList().empty());

  ConsortFixture g({{"1"}, {"A"}, {"A"}});
  // Asking for 40 voices from 2 stops at the same limit of 17 rows.
  g.consort->AddSeveral(0, 40);
  EXPECT_EQ(g.grid.RowCount(), 17);
}

TEST(GridShape, DeleteColumn) {
  ConsortFixture f({{"1", "2", "3"}, {"A", "B", "C"}});
  f.grid.SetSelection({2, 1, 2, 1});
  f.consort->GoToColumn(2);
  f.consort->CheckSyntax(false);
  f.consort->DeleteColumn();
  EXPECT_EQ(AllRows(f), (Rows{{"1", "2"}, {"A", "B"}}));
  // With column 2 gone, the current column falls back to the new last column, 1.
  EXPECT_EQ(f.consort->CurrentColumn(), 1);
  EXPECT_TRUE(f.consort->SyntaxOk());  // a deletion leaves the syntax flag, clears the last-cell flag
  EXPECT_FALSE(f.consort->LastCellOk());

  // Columns 0 and 1 are selected, and the rows left show that column 0, the left edge, is deleted.
  f.grid.SetSelection({0, 1, 1, 1});  // spanning two columns: one is deleted
  f.consort->DeleteColumn();
  EXPECT_EQ(AllRows(f), (Rows{{"2"}, {"B"}}));
  f.consort->DeleteColumn();  // the only column stays
  EXPECT_EQ(AllRows(f), (Rows{{"2"}, {"B"}}));
  EXPECT_TRUE(f.consort->IsModified());
  f.consort->CheckSyntax(false);  // the links are rebuilt over what is left
  EXPECT_TRUE(f.consort->SyntaxOk());
}

TEST(GridShape, DeleteVoice) {
  ConsortFixture f({{"1", "1"}, {"A", "B"}, {"C", "D"}, {"E", "F"}});
  f.grid.SetSelection({1, 2, 1, 2});
  f.consort->DeleteVoice();
  EXPECT_EQ(AllRows(f), (Rows{{"1", "1"}, {"A", "B"}, {"E", "F"}}));

  // From the duration row down to voice 2: the cursor steps to voice 3, which goes.
  ConsortFixture g({{"1", "1"}, {"A", "B"}, {"C", "D"}, {"E", "F"}});
  g.grid.SetSelection({0, 0, 0, 2});
  g.consort->DeleteVoice();
  EXPECT_EQ(AllRows(g), (Rows{{"1", "1"}, {"A", "B"}, {"C", "D"}}));

  // The same when the cursor stands on the last voice: nothing to step to.
  ConsortFixture h({{"1"}, {"A"}, {"C"}});
  h.grid.SetSelection({0, 0, 0, 2});
  EXPECT_FALSE(h.consort->DeleteVoice());
  EXPECT_EQ(h.grid.RowCount(), 3);
  ASSERT_EQ(h.prompts.AskedList().size(), 1u);
  EXPECT_EQ(h.prompts.AskedList()[0].Text, "Index de grille hors limites");

  // With a single voice, DeleteVoice refuses and the grid keeps both rows.
  ConsortFixture one({{"1"}, {"A"}});
  EXPECT_FALSE(one.consort->DeleteVoice());
  EXPECT_EQ(one.grid.RowCount(), 2);
}

TEST(GridShape, AddColumnVoiceAndSeveral) {
  ConsortFixture f({{"1"}, {"A"}});
  f.consort->AddColumn();
  f.consort->AddVoice();
  EXPECT_EQ(AllRows(f), (Rows{{"1", ""}, {"A", ""}, {"", ""}}));
  f.consort->AddSeveral(2, 1);
  EXPECT_EQ(f.grid.ColCount(), 4);
  EXPECT_EQ(f.grid.RowCount(), 4);

  ConsortFixture g({{"1"}, {"A"}});
  g.consort->CheckSyntax(false);
  // Adding nothing still marks the model modified and clears the syntax flag set by the check
  // above.
  g.consort->AddSeveral(0, 0);
  EXPECT_EQ(AllRows(g), (Rows{{"1"}, {"A"}}));
  EXPECT_TRUE(g.consort->IsModified());
  EXPECT_FALSE(g.consort->SyntaxOk());
}

TEST(GridShape, FillEmptyCellsMarksModifiedOnlyWhenItWrote) {
  // Only voice cells are filled with "=", and the empty duration cell in row 0 stays empty.
  ConsortFixture f({{"", "1"}, {"", "A"}, {"C", ""}});
  EXPECT_TRUE(f.consort->FillEmptyCells());
  EXPECT_EQ(AllRows(f), (Rows{{"", "1"}, {"=", "A"}, {"C", "="}}));
  EXPECT_TRUE(f.consort->IsModified());

  ConsortFixture g({{"1"}, {"A"}});
  // No empty voice cell means nothing written, so the model stays unmodified.
  EXPECT_FALSE(g.consort->FillEmptyCells());
  EXPECT_FALSE(g.consort->IsModified());
}

}  // namespace
}  // namespace sonavel
