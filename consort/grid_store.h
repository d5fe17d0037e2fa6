// The texts and cell objects of a tablature grid in one contiguous store, column by column, so that
// adding columns at the right end (as reading a file does) only appends. It holds the cells of both
// the in-memory grid and the desktop program's table model.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "notation/cellule.h"

namespace sonavel {

class GridStore {
 public:
  GridStore(int cols = 1, int rows = 1) { Resize(cols, rows); }

  int Cols() const { return cols_; }
  int Rows() const { return rows_; }
  // Both at least 1; texts and objects of the kept cells stay in place.
  void Resize(int cols, int rows);

  bool Inside(int col, int row) const { return col >= 0 && col < cols_ && row >= 0 && row < rows_; }
  const std::string& Text(int col, int row) const;
  void SetText(int col, int row, std::string text);
  TCellule* Object(int col, int row) const;
  void SetObject(int col, int row, std::unique_ptr<TCellule> object);

 private:
  struct Slot {
    std::string text;
    std::unique_ptr<TCellule> object;
  };
  std::size_t Index(int col, int row) const { return static_cast<std::size_t>(col) * rows_ + row; }

  int cols_ = 0;
  int rows_ = 0;
  std::vector<Slot> slots_;  // column-major
};

}  // namespace sonavel
