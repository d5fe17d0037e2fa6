// The one store under the in-memory grid and the Qt model.
#include "consort/grid_store.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace sonavel {
namespace {

TEST(GridStore, KeepsTextsAndObjectsThroughResizes) {
  GridStore store(2, 3);
  store.SetText(1, 2, "C#");
  TCellule* cell = store.AttachObject(1, 2, TCellule(nullptr, 2, 1));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(store.Object(1, 2), cell);
  const struct {
    int Cols, Rows;
  } shapes[] = {{5, 3}, {5, 4}, {2, 4}, {40, 3}};  // columns appended, a voice appended, and away again
  for (const auto& shape : shapes) {
    store.Resize(shape.Cols, shape.Rows);
    EXPECT_EQ(store.Text(1, 2), "C#") << shape.Cols << " x " << shape.Rows;
    EXPECT_EQ(store.Object(1, 2), cell) << shape.Cols << " x " << shape.Rows;
    EXPECT_EQ(cell->Row, 2);
  }
  store.Resize(1, 1);
  EXPECT_EQ(store.Text(1, 2), "");
  EXPECT_EQ(store.Object(1, 2), nullptr);
  store.Resize(0, -3);
  EXPECT_EQ(store.Cols(), 1);
  EXPECT_EQ(store.Rows(), 1);
  EXPECT_EQ(store.AttachObject(3, 0, TCellule(nullptr, 0, 3)), nullptr);
}

// Cells are never moved by the cells attached after them (the links of a voice point at them), and
// cells given back are used again before the store asks for more memory.
TEST(GridStore, CellsStayWhereTheyAreAndAreReused) {
  constexpr int Cols = 3000;
  GridStore store(Cols, 3);
  std::vector<TCellule*> cells;
  for (int row = 1; row < 3; ++row) {
    for (int col = 0; col < Cols; ++col) {
      cells.push_back(store.AttachObject(col, row, TCellule(cells.empty() ? nullptr : cells.back(), row, col)));
    }
  }
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const int row = 1 + static_cast<int>(i) / Cols;
    const int col = static_cast<int>(i) % Cols;
    ASSERT_EQ(store.Object(col, row), cells[i]);
    ASSERT_EQ(cells[i]->Col, col);
    if (i > 0) {
      ASSERT_EQ(cells[i]->Prev, cells[i - 1]);
    }
  }

  store.Resize(Cols, 2);  // the last voice goes
  const std::set<TCellule*> released(cells.begin() + Cols, cells.end());
  for (int col = 0; col < Cols; ++col) {
    EXPECT_EQ(released.count(store.AttachObject(col, 0, TCellule(nullptr, 0, col))), 1u) << col;
  }

  // Attaching where a cell is replaces its fields, not its address.
  TCellule* first = store.Object(0, 1);
  TCellule replacement(nullptr, 1, 0);
  replacement.Octave = 5;
  EXPECT_EQ(store.AttachObject(0, 1, replacement), first);
  EXPECT_EQ(first->Octave, 5);
  store.ClearObject(0, 1);
  EXPECT_EQ(store.Object(0, 1), nullptr);
}

// Linking keeps the cells already there (address and parse), gives the others a cell, relinks every
// voice from left to right and leaves the row of durations with none.
TEST(GridStore, LinkingGivesEveryVoicePositionItsCell) {
  GridStore store(3, 2);
  TCellule kept(nullptr, 7, 7);  // links out of date, as after a column moved
  kept.Octave = 6;
  TCellule* old = store.AttachObject(1, 1, kept);
  store.AttachObject(2, 0, TCellule(nullptr, 0, 2));
  store.Resize(2000, 4);
  store.SetText(0, 3, "C");

  store.LinkVoiceCells();
  EXPECT_EQ(store.Object(1, 1), old);
  EXPECT_EQ(old->Octave, 6);
  for (int col = 0; col < store.Cols(); ++col) {
    ASSERT_EQ(store.Object(col, 0), nullptr) << col;
    for (int row = 1; row < store.Rows(); ++row) {
      const TCellule* cell = store.Object(col, row);
      ASSERT_NE(cell, nullptr) << col << ", " << row;
      ASSERT_EQ(cell->Row, row);
      ASSERT_EQ(cell->Col, col);
      ASSERT_EQ(cell->Prev, col == 0 ? nullptr : store.Object(col - 1, row));
    }
  }
  // Linking again changes no address.
  const TCellule* last = store.Object(1999, 3);
  store.LinkVoiceCells();
  EXPECT_EQ(store.Object(1999, 3), last);

  store.ClearObjects();
  for (int row = 0; row < store.Rows(); ++row) EXPECT_EQ(store.Object(5, row), nullptr);
  EXPECT_EQ(store.Text(0, 3), "C");  // the texts stay
}

}  // namespace
}  // namespace sonavel
