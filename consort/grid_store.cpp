#include "consort/grid_store.h"

#include <algorithm>

namespace sonavel {

void GridStore::Resize(int cols, int rows) {
  cols = std::max(cols, 1);
  rows = std::max(rows, 1);
  if (rows == rows_) {
    // Columns come and go at the right end: the vector grows or shrinks in place.
    slots_.resize(static_cast<std::size_t>(cols) * rows);
    cols_ = cols;
    return;
  }
  std::vector<Slot> next(static_cast<std::size_t>(cols) * rows);
  for (int c = 0; c < std::min(cols, cols_); ++c) {
    for (int r = 0; r < std::min(rows, rows_); ++r) {
      next[static_cast<std::size_t>(c) * rows + r] = std::move(slots_[Index(c, r)]);
    }
  }
  slots_ = std::move(next);
  cols_ = cols;
  rows_ = rows;
}

const std::string& GridStore::Text(int col, int row) const {
  static const std::string empty;
  return Inside(col, row) ? slots_[Index(col, row)].text : empty;
}

void GridStore::SetText(int col, int row, std::string text) {
  if (Inside(col, row)) slots_[Index(col, row)].text = std::move(text);
}

TCellule* GridStore::Object(int col, int row) const {
  return Inside(col, row) ? slots_[Index(col, row)].object.get() : nullptr;
}

void GridStore::SetObject(int col, int row, std::unique_ptr<TCellule> object) {
  if (Inside(col, row)) slots_[Index(col, row)].object = std::move(object);
}

}  // namespace sonavel
