// A kept change of a grid: done again and undone on a real grid, and kept small.
#include "consort/grid_change.h"

#include <gtest/gtest.h>

#include "consort/memory_grid.h"

namespace sonavel {
namespace {

// Builds a grid holding the given texts, so each use starts from its own fresh copy.
MemoryGrid GridOf(GridTexts texts) {
  MemoryGrid grid;
  grid.SetRows(std::move(texts));
  return grid;
}

TEST(GridChange, RedoAndUndoGiveBothStatesBack) {
  const GridTexts base = {{"1", "1", "2", "1/2"}, {"A", "B", "C", "D"}, {"E", "F", "G", "S"}};
  struct Case {
    const char* name;
    GridTexts after;
    std::size_t kept;  // texts kept, before and after together
  } cases[] = {
      {"one cell", {{"1", "1", "2", "1/2"}, {"A", "Bb", "C", "D"}, {"E", "F", "G", "S"}}, 2},
      {"column inserted", {{"1", "1", "", "2", "1/2"}, {"A", "B", "", "C", "D"}, {"E", "F", "", "G", "S"}}, 3},
      {"column added", {{"1", "1", "2", "1/2", ""}, {"A", "B", "C", "D", ""}, {"E", "F", "G", "S", ""}}, 3},
      {"first column deleted", {{"1", "2", "1/2"}, {"B", "C", "D"}, {"F", "G", "S"}}, 3},
      {"voice inserted", {{"1", "1", "2", "1/2"}, {"", "", "", ""}, {"A", "B", "C", "D"}, {"E", "F", "G", "S"}}, 4},
      {"last voice deleted", {{"1", "1", "2", "1/2"}, {"A", "B", "C", "D"}}, 4},
      {"columns and a voice added", {{"1", "1", "2", "1/2", ""}, {"A", "B", "C", "D", ""}, {"E", "F", "G", "S", ""}, {"", "", "", "", ""}}, 12 + 20},
      {"two cells far apart", {{"1", "1", "2", "1/2"}, {"=", "B", "C", "D"}, {"E", "F", "G", "="}}, 16},
      {"nothing", base, 0},
  };
  for (const Case& c : cases) {
    const GridChange change = GridChange::Between(base, c.after);
    // A change is empty exactly when the target equals the base, as in the "nothing" case.
    EXPECT_EQ(change.Empty(), c.after == base) << c.name;
    // For example, "one cell" keeps "B" and "Bb", 2 texts; adding a column and a voice keeps the
    // whole base, 3 × 4 = 12, plus the whole result, 4 × 5 = 20.
    EXPECT_EQ(change.TextsKept(), c.kept) << c.name;
    MemoryGrid grid = GridOf(base);
    change.Redo(grid);
    EXPECT_EQ(TextsOf(grid), c.after) << c.name;
    change.Undo(grid);
    EXPECT_EQ(TextsOf(grid), base) << c.name;
    // Redoing after an undo checks that the change stays usable in both directions.
    change.Redo(grid);
    EXPECT_EQ(TextsOf(grid), c.after) << c.name;
  }
}

// A column inserted near the start of a long tablature keeps one column, not the columns it moved.
TEST(GridChange, AnInsertionInALongTablatureKeepsOnlyTheNewColumn) {
  // Every text is distinct, so no shifted cell can match another by accident.
  GridTexts before(17, std::vector<std::string>(5000));
  for (int row = 0; row < 17; ++row)
    for (int col = 0; col < 5000; ++col) before[row][col] = std::to_string(row * 5000 + col);
  GridTexts after = before;
  // Inserting before the fourth column shifts 4997 texts of each row to the right.
  for (auto& row : after) row.insert(row.begin() + 3, "=");
  const GridChange change = GridChange::Between(before, after);
  // Only the inserted "=" of each row is kept, 17 texts, none of the shifted ones.
  EXPECT_EQ(change.TextsKept(), 17u);
  MemoryGrid grid = GridOf(before);
  change.Redo(grid);
  EXPECT_EQ(TextsOf(grid), after);
  change.Undo(grid);
  EXPECT_EQ(TextsOf(grid), before);
}

}  // namespace
}  // namespace sonavel
