// The tablature grid as the core sees it: text cells with one object slot each.
// Row 0 holds the column durations, row v (1 and up) is voice v. The desktop program implements it
// over its table view; MemoryGrid implements it for tests and the command-line tool.
#pragma once
#include <string>
#include <vector>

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

  // Replaces the whole content by the rows (row 0 the durations), each cut or padded to the width of
  // the first; no cell object is left. The texts are taken over, not copied.
  virtual void SetRows(std::vector<std::vector<std::string>>&& rows) = 0;

  virtual const std::string& Cell(int col, int row) const = 0;
  virtual void SetCell(int col, int row, std::string text) = 0;

  // The object slot: the cell object attached to the position, owned by the grid. An attached
  // object keeps its address until it is cleared or the grid loses its position.
  virtual TCellule* Object(int col, int row) const = 0;
  // Attaches a copy of `cell` (replacing any object there) and returns it; null outside the grid.
  virtual TCellule* AttachObject(int col, int row, const TCellule& cell) = 0;
  virtual void ClearObject(int col, int row) = 0;
  // Gives every voice position (rows 1 and up) an object, and links each object's Row, Col and Prev
  // (the voice's object in the previous column) to its position; row 0 is left with none. Objects
  // already attached keep their address and their fields otherwise.
  virtual void LinkVoiceCells() = 0;
  // Detaches every object.
  virtual void ClearObjects() = 0;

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
