// The tablature grid as the core sees it: text cells with one object slot each.
// Row 0 holds the column durations, row v (1 and up) is voice v. The desktop program implements it
// over its table view; MemoryGrid implements it for tests and the command-line tool.
#pragma once
#include <memory>
#include <string>

namespace sonavel {

class TCellule;

struct GridRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  bool operator==(const GridRect&) const = default;
};

class TabGrid {
 public:
  virtual ~TabGrid() = default;

  virtual int ColCount() const = 0;
  virtual int RowCount() const = 0;
  // Both at least 1. Cells that the grid loses are destroyed with their objects.
  virtual void SetColCount(int count) = 0;
  virtual void SetRowCount(int count) = 0;

  virtual const std::string& Cell(int col, int row) const = 0;
  virtual void SetCell(int col, int row, std::string text) = 0;

  // The object slot owns the cell object attached to the position.
  virtual TCellule* Object(int col, int row) const = 0;
  virtual void SetObject(int col, int row, std::unique_ptr<TCellule> object) = 0;

  // The cursor; moving it scrolls the grid just enough to show its cell.
  virtual int Col() const = 0;
  virtual int Row() const = 0;
  virtual void SetCursor(int col, int row) = 0;

  virtual int LeftCol() const = 0;
  virtual void SetLeftCol(int col) = 0;
  // Columns fully visible in the view.
  virtual int VisibleColCount() const = 0;

  // Setting the selection also moves the cursor to its bottom-right cell.
  virtual GridRect Selection() const = 0;
  virtual void SetSelection(const GridRect& rect) = 0;

  virtual bool Editing() const = 0;
  virtual void SetEditing(bool allowed) = 0;

  virtual void Repaint() = 0;
};

}  // namespace sonavel
