// A tablature grid held in memory: for tests and the command-line tool.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "consort/grid.h"
#include "consort/grid_store.h"
#include "notation/cellule.h"

namespace sonavel {

class MemoryGrid : public TabGrid {
 public:
  MemoryGrid(int cols = 1, int rows = 1);

  int ColCount() const override { return store_.Cols(); }
  int RowCount() const override { return store_.Rows(); }
  void SetColCount(int count) override { Resize(count, store_.Rows()); }
  void SetRowCount(int count) override { Resize(store_.Cols(), count); }

  void SetRows(std::vector<std::vector<std::string>>&& rows) override;
  const std::string& Cell(int col, int row) const override;
  void SetCell(int col, int row, std::string text) override;
  TCellule* Object(int col, int row) const override;
  TCellule* AttachObject(int col, int row, const TCellule& cell) override {
    return store_.AttachObject(col, row, cell);
  }
  void ClearObject(int col, int row) override { store_.ClearObject(col, row); }
  void LinkVoiceCells() override { store_.LinkVoiceCells(); }
  void ClearObjects() override { store_.ClearObjects(); }

  int Col() const override { return col_; }
  int Row() const override { return row_; }
  void SetCursor(int col, int row) override;
  int LeftCol() const override { return leftCol_; }
  void SetLeftCol(int col) override { leftCol_ = col; }
  int VisibleColCount() const override { return visibleCols_; }
  void SetVisibleColCount(int count) { visibleCols_ = count; }
  GridRect Selection() const override { return selection_; }
  void SetSelection(const GridRect& rect) override;
  bool Editing() const override { return editing_; }
  void SetEditing(bool allowed) override { editing_ = allowed; }
  void Repaint() override { ++repaints_; }
  int Repaints() const { return repaints_; }

  // Sets a whole row from texts, growing the grid to hold them.
  void SetRow(int row, const std::vector<std::string>& texts);

 private:
  void Resize(int cols, int rows);

  GridStore store_;
  int col_ = 0;
  int row_ = 0;
  int leftCol_ = 0;
  int visibleCols_ = 10;
  GridRect selection_;
  bool editing_ = true;
  int repaints_ = 0;
};

}  // namespace sonavel
