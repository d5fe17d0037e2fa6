// A change of a tablature grid's texts and shape, kept so that it can be undone and done again.
//
// Only what differs is kept: the unchanged columns on both sides of a change (or the unchanged rows
// above and below it) are left out, so that typing a note keeps one text and inserting a column
// keeps one column, however long the tablature. Columns or rows that follow a change of width move
// when it is applied, as the Edit menu's commands move them.
#pragma once
#include <string>
#include <vector>

#include "consort/grid.h"

namespace sonavel {

using GridTexts = std::vector<std::vector<std::string>>;  // rows of texts, row 0 the durations

// The texts of a whole grid.
GridTexts TextsOf(const TabGrid& grid);

class GridChange {
 public:
  // The change that turns the grid `before` into `after` (each a rectangle of at least one text).
  static GridChange Between(const GridTexts& before, const GridTexts& after);

  bool Empty() const { return before_ == after_ && !ChangesShape(); }
  bool ChangesShape() const { return oldCols_ != newCols_ || oldRows_ != newRows_; }
  // Applies the change to a grid in the state before it (Redo) or after it (Undo).
  void Redo(TabGrid& grid) const { Apply(grid, before_, after_, newCols_, newRows_); }
  void Undo(TabGrid& grid) const { Apply(grid, after_, before_, oldCols_, oldRows_); }
  // The grid's shape before and after.
  int OldCols() const { return oldCols_; }
  int OldRows() const { return oldRows_; }
  int NewCols() const { return newCols_; }
  int NewRows() const { return newRows_; }
  // The texts kept, before and after (a measure of its memory).
  std::size_t TextsKept() const;

 private:
  struct Block {
    int Cols = 0;
    int Rows = 0;
    GridTexts Texts;
    bool operator==(const Block&) const = default;
  };
  void Apply(TabGrid& grid, const Block& from, const Block& to, int cols, int rows) const;

  int left_ = 0;
  int top_ = 0;
  int oldCols_ = 0, oldRows_ = 0, newCols_ = 0, newRows_ = 0;
  Block before_;  // the changed block before, its top left corner at (left_, top_)
  Block after_;   // and after
};

}  // namespace sonavel
