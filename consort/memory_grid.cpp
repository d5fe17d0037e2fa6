#include "consort/memory_grid.h"

#include <algorithm>

namespace sonavel {

MemoryGrid::MemoryGrid(int cols, int rows) : store_(cols, rows) {}

void MemoryGrid::Resize(int cols, int rows) {
  store_.Resize(cols, rows);
  col_ = std::min(col_, store_.Cols() - 1);
  row_ = std::min(row_, store_.Rows() - 1);
}

const std::string& MemoryGrid::Cell(int col, int row) const { return store_.Text(col, row); }

void MemoryGrid::SetCell(int col, int row, std::string text) { store_.SetText(col, row, std::move(text)); }

TCellule* MemoryGrid::Object(int col, int row) const { return store_.Object(col, row); }

void MemoryGrid::SetObject(int col, int row, std::unique_ptr<TCellule> object) {
  store_.SetObject(col, row, std::move(object));
}

void MemoryGrid::SetCursor(int col, int row) {
  col_ = std::clamp(col, 0, store_.Cols() - 1);
  row_ = std::clamp(row, 0, store_.Rows() - 1);
  // Scroll just enough to show the cursor's column.
  if (col_ < leftCol_) leftCol_ = col_;
  if (visibleCols_ > 0 && col_ >= leftCol_ + visibleCols_) leftCol_ = col_ - visibleCols_ + 1;
}

void MemoryGrid::SetSelection(const GridRect& rect) {
  selection_ = rect;
  SetCursor(rect.Right, rect.Bottom);
}

void MemoryGrid::SetRow(int row, const std::vector<std::string>& texts) {
  if (row >= store_.Rows() || static_cast<int>(texts.size()) > store_.Cols()) {
    Resize(std::max(store_.Cols(), static_cast<int>(texts.size())), std::max(store_.Rows(), row + 1));
  }
  for (std::size_t c = 0; c < texts.size(); ++c) SetCell(static_cast<int>(c), row, texts[c]);
}

}  // namespace sonavel
