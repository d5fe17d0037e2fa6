#include "notation/memory_grid.h"

#include <algorithm>

namespace sonavel {

MemoryGrid::MemoryGrid(int cols, int rows) : cols_(0), rows_(0) { Resize(cols, rows); }

void MemoryGrid::Resize(int cols, int rows) {
  cols = std::max(cols, 1);
  rows = std::max(rows, 1);
  std::vector<Slot> next(static_cast<std::size_t>(cols) * rows);
  for (int r = 0; r < std::min(rows, rows_); ++r) {
    for (int c = 0; c < std::min(cols, cols_); ++c) {
      next[static_cast<std::size_t>(r) * cols + c] = std::move(slots_[Index(c, r)]);
    }
  }
  slots_ = std::move(next);
  cols_ = cols;
  rows_ = rows;
  col_ = std::min(col_, cols_ - 1);
  row_ = std::min(row_, rows_ - 1);
}

const std::string& MemoryGrid::Cell(int col, int row) const {
  static const std::string empty;
  return Inside(col, row) ? slots_[Index(col, row)].text : empty;
}

void MemoryGrid::SetCell(int col, int row, std::string text) {
  if (Inside(col, row)) slots_[Index(col, row)].text = std::move(text);
}

TCellule* MemoryGrid::Object(int col, int row) const {
  return Inside(col, row) ? slots_[Index(col, row)].object.get() : nullptr;
}

void MemoryGrid::SetObject(int col, int row, std::unique_ptr<TCellule> object) {
  if (Inside(col, row)) slots_[Index(col, row)].object = std::move(object);
}

void MemoryGrid::SetCursor(int col, int row) {
  col_ = std::clamp(col, 0, cols_ - 1);
  row_ = std::clamp(row, 0, rows_ - 1);
  // Scroll just enough to show the cursor's column.
  if (col_ < leftCol_) leftCol_ = col_;
  if (visibleCols_ > 0 && col_ >= leftCol_ + visibleCols_) leftCol_ = col_ - visibleCols_ + 1;
}

void MemoryGrid::SetSelection(const GridRect& rect) {
  selection_ = rect;
  SetCursor(rect.Right, rect.Bottom);
}

void MemoryGrid::SetRow(int row, const std::vector<std::string>& texts) {
  if (row >= rows_ || static_cast<int>(texts.size()) > cols_) {
    Resize(std::max(cols_, static_cast<int>(texts.size())), std::max(rows_, row + 1));
  }
  for (std::size_t c = 0; c < texts.size(); ++c) SetCell(static_cast<int>(c), row, texts[c]);
}

}  // namespace sonavel
