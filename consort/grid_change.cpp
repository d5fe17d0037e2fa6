#include "consort/grid_change.h"

#include <algorithm>

namespace sonavel {
namespace {

int Cols(const GridTexts& texts) { return texts.empty() ? 0 : static_cast<int>(texts.front().size()); }
int Rows(const GridTexts& texts) { return static_cast<int>(texts.size()); }

bool SameColumn(const GridTexts& a, int colA, const GridTexts& b, int colB) {
  for (std::size_t row = 0; row < a.size(); ++row) {
    if (a[row][colA] != b[row][colB]) return false;
  }
  return true;
}

bool SameRowSlice(const GridTexts& a, const GridTexts& b, int row, int left, int right) {
  return std::equal(a[row].begin() + left, a[row].begin() + right, b[row].begin() + left);
}

// The texts at columns [left, right) and rows [top, bottom).
GridTexts TextsIn(const GridTexts& texts, int left, int right, int top, int bottom) {
  GridTexts block;
  for (int row = top; row < bottom; ++row) block.emplace_back(texts[row].begin() + left, texts[row].begin() + right);
  return block;
}

GridTexts TextsIn(const TabGrid& grid, int left, int right, int top, int bottom) {
  GridTexts block;
  for (int row = top; row < bottom; ++row) {
    auto& texts = block.emplace_back();
    for (int col = left; col < right; ++col) texts.push_back(grid.Cell(col, row));
  }
  return block;
}

void Write(TabGrid& grid, const GridTexts& texts, int left, int top) {
  for (int row = 0; row < Rows(texts); ++row) {
    for (int col = 0; col < static_cast<int>(texts[row].size()); ++col) grid.SetCell(left + col, top + row, texts[row][col]);
  }
}

}  // namespace

GridTexts TextsOf(const TabGrid& grid) { return TextsIn(grid, 0, grid.ColCount(), 0, grid.RowCount()); }

GridChange GridChange::Between(const GridTexts& before, const GridTexts& after) {
  GridChange change;
  change.oldCols_ = Cols(before);
  change.oldRows_ = Rows(before);
  change.newCols_ = Cols(after);
  change.newRows_ = Rows(after);
  int left = 0, right = change.oldCols_, newRight = change.newCols_;
  int top = 0, bottom = change.oldRows_, newBottom = change.newRows_;
  if (change.oldRows_ == change.newRows_) {
    // Whole columns alike on both sides stay out; then, for a change that keeps the width, row
    // slices alike above and below.
    while (left < right && left < newRight && SameColumn(before, left, after, left)) ++left;
    while (right > left && newRight > left && SameColumn(before, right - 1, after, newRight - 1)) --right, --newRight;
    if (right == newRight) {
      while (top < bottom && SameRowSlice(before, after, top, left, right)) ++top;
      while (bottom > top && SameRowSlice(before, after, bottom - 1, left, right)) --bottom;
      newBottom = bottom;
    }
  } else if (change.oldCols_ == change.newCols_) {
    while (top < bottom && top < newBottom && before[top] == after[top]) ++top;
    while (bottom > top && newBottom > top && before[bottom - 1] == after[newBottom - 1]) --bottom, --newBottom;
  }
  change.left_ = left;
  change.top_ = top;
  change.before_ = {right - left, bottom - top, TextsIn(before, left, right, top, bottom)};
  change.after_ = {newRight - left, newBottom - top, TextsIn(after, left, newRight, top, newBottom)};
  return change;
}

std::size_t GridChange::TextsKept() const {
  return static_cast<std::size_t>(before_.Cols) * before_.Rows + static_cast<std::size_t>(after_.Cols) * after_.Rows;
}

void GridChange::Apply(TabGrid& grid, const Block& from, const Block& to, int cols, int rows) const {
  const int oldCols = grid.ColCount();
  const int oldRows = grid.RowCount();
  // The columns after the block move when its width changes, the rows below it when its height does
  // (a block that changes width spans every row, one that changes height every column).
  GridTexts columnsAfter;
  if (from.Cols != to.Cols) columnsAfter = TextsIn(grid, left_ + from.Cols, oldCols, 0, oldRows);
  GridTexts rowsBelow;
  if (from.Rows != to.Rows) rowsBelow = TextsIn(grid, 0, oldCols, top_ + from.Rows, oldRows);
  if (rows != oldRows) grid.SetRowCount(rows);
  if (cols != oldCols) grid.SetColCount(cols);
  Write(grid, to.Texts, left_, top_);
  Write(grid, columnsAfter, left_ + to.Cols, 0);
  Write(grid, rowsBelow, 0, top_ + to.Rows);
}

}  // namespace sonavel
