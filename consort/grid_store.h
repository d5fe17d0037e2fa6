// The texts and cell objects of a tablature grid, for both the in-memory grid and the desktop
// program's table model. Texts lie in one contiguous array, row by row, as the model walks them (a
// voice from left to right). Cell objects are allocated in large blocks rather than one by one, and
// never move: a cell keeps its address until it is cleared or its position is lost, whatever the
// resizes in between, so that the links between the cells of a voice stay valid.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "notation/cellule.h"

namespace sonavel {

class GridStore {
 public:
  GridStore(int cols = 1, int rows = 1) { Resize(cols, rows); }
  // Slots point into this store's own blocks: a copy would share them.
  GridStore(const GridStore&) = delete;
  GridStore& operator=(const GridStore&) = delete;
  GridStore(GridStore&&) = default;
  GridStore& operator=(GridStore&&) = default;

  int Cols() const { return cols_; }
  int Rows() const { return rows_; }
  // Both at least 1; texts and objects of the kept cells stay in place.
  void Resize(int cols, int rows);

  bool Inside(int col, int row) const { return col >= 0 && col < cols_ && row >= 0 && row < rows_; }
  const std::string& Text(int col, int row) const {
    return Inside(col, row) ? slots_[Index(col, row)].text : Empty();
  }
  void SetText(int col, int row, std::string text) {
    if (Inside(col, row)) slots_[Index(col, row)].text = std::move(text);
  }
  TCellule* Object(int col, int row) const { return Inside(col, row) ? slots_[Index(col, row)].object : nullptr; }
  // Attaches a copy of `cell` to the position, in place of any object it had, and returns it; null
  // outside the grid.
  TCellule* AttachObject(int col, int row, const TCellule& cell);
  void ClearObject(int col, int row);

 private:
  struct Slot {
    std::string text;
    TCellule* object = nullptr;  // in blocks_
  };
  static const std::string& Empty();
  std::size_t Index(int col, int row) const { return static_cast<std::size_t>(row) * cols_ + col; }
  void Release(Slot& slot);

  int cols_ = 0;
  int rows_ = 0;
  std::vector<Slot> slots_;  // row-major
  // Each block is reserved once and never grows past its capacity, so its cells never move.
  std::vector<std::vector<TCellule>> blocks_;
  std::vector<TCellule*> free_;  // released cells, reused before a block grows
};

}  // namespace sonavel
