// The texts and cell objects of a tablature grid, for both the in-memory grid and the desktop
// program's table model. Texts lie row by row, as the model walks them (a voice from left to right),
// in the very rows of a tablature value, so that a read tablature is taken over without a copy.
// Cell objects are allocated in large blocks rather than one by one, and never move: a cell keeps its
// address until it is cleared or its position is lost, whatever the resizes in between, so that the
// links between the cells of a voice stay valid.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "notation/cellule.h"

namespace sonavel {

class GridStore {
 public:
  GridStore(int cols = 1, int rows = 1) { Resize(cols, rows); }
  // The object slots point into this store's own blocks: a copy would share them.
  GridStore(const GridStore&) = delete;
  GridStore& operator=(const GridStore&) = delete;
  GridStore(GridStore&&) = default;
  GridStore& operator=(GridStore&&) = default;

  int Cols() const { return cols_; }
  int Rows() const { return rows_; }
  // Both at least 1; texts and objects of the kept cells stay in place.
  void Resize(int cols, int rows);

  // Replaces the whole content by the rows (row 0 the durations), each cut or padded to the width of
  // the first; no cell object is left.
  void SetRows(std::vector<std::vector<std::string>>&& rows);

  bool Inside(int col, int row) const { return col >= 0 && col < cols_ && row >= 0 && row < rows_; }
  const std::string& Text(int col, int row) const {
    return Inside(col, row) ? texts_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] : Empty();
  }
  void SetText(int col, int row, std::string text) {
    if (Inside(col, row)) texts_[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = std::move(text);
  }
  TCellule* Object(int col, int row) const { return Inside(col, row) ? objects_[Index(col, row)] : nullptr; }
  // Attaches a copy of `cell` to the position, in place of any object it had, and returns it; null
  // outside the grid.
  TCellule* AttachObject(int col, int row, const TCellule& cell);
  void ClearObject(int col, int row);
  // Gives every voice position (rows 1 and up) a cell object, all those missing from one block, and
  // relinks every cell's Row, Col and Prev to its position; row 0 is left with none. The cells
  // already there keep their address and their parse.
  void LinkVoiceCells();
  // Detaches every object at once and gives back their memory.
  void ClearObjects();

 private:
  static const std::string& Empty();
  std::size_t Index(int col, int row) const { return static_cast<std::size_t>(row) * cols_ + col; }
  void Release(TCellule*& object);
  // Makes room for `count` more cells in the last block, so that the next `count` allocations
  // neither allocate nor move anything.
  void Reserve(std::size_t count);
  TCellule* Allocate(const TCellule& cell);

  int cols_ = 0;
  int rows_ = 0;
  std::vector<std::vector<std::string>> texts_;  // rows_ rows of cols_ texts
  std::vector<TCellule*> objects_;               // row-major; each null or in blocks_
  // Each block is reserved once and never grows past its capacity, so its cells never move.
  std::vector<std::vector<TCellule>> blocks_;
  std::vector<TCellule*> free_;  // released cells, reused before a block grows
};

}  // namespace sonavel
