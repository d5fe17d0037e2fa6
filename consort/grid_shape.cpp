#include <algorithm>

#include "consort/consort.h"

namespace sonavel {
namespace {

void ClearColumn(TabGrid& grid, int col) {
  for (int row = 0; row < grid.RowCount(); ++row) grid.SetCell(col, row, {});
}

void ClearRow(TabGrid& grid, int row) {
  for (int col = 0; col < grid.ColCount(); ++col) grid.SetCell(col, row, {});
}

}  // namespace

bool TConsort::AddColumn() {
  grid_.SetColCount(grid_.ColCount() + 1);
  ClearColumn(grid_, grid_.ColCount() - 1);
  modified_ = true;
  MarkUnchecked();
  return true;
}

bool TConsort::AddVoice() {
  if (grid_.RowCount() > MaxVoices) return false;
  grid_.SetRowCount(grid_.RowCount() + 1);
  ClearRow(grid_, grid_.RowCount() - 1);
  modified_ = true;
  MarkUnchecked();
  return true;
}

bool TConsort::InsertColumn() {
  const int left = grid_.Selection().Left;
  grid_.SetColCount(grid_.ColCount() + 1);
  for (int col = grid_.ColCount() - 1; col >= left + 1; --col) {
    for (int row = 0; row < grid_.RowCount(); ++row) grid_.SetCell(col, row, grid_.Cell(col - 1, row));
  }
  ClearColumn(grid_, std::clamp(left, 0, grid_.ColCount() - 1));
  modified_ = true;
  MarkUnchecked();
  return true;
}

bool TConsort::InsertVoice() {
  if (grid_.RowCount() > MaxVoices) return false;
  if (grid_.Row() == 0) grid_.SetCursor(grid_.Col(), 1);
  grid_.SetRowCount(grid_.RowCount() + 1);
  const int at = std::max(grid_.Row(), 1);
  for (int row = grid_.RowCount() - 1; row >= at + 1; --row) {
    for (int col = 0; col < grid_.ColCount(); ++col) grid_.SetCell(col, row, grid_.Cell(col, row - 1));
  }
  ClearRow(grid_, at);
  modified_ = true;
  MarkUnchecked();
  return true;
}

bool TConsort::DeleteColumn() {
  const int left = std::clamp(grid_.Selection().Left, 0, grid_.ColCount() - 1);
  for (int col = left; col <= grid_.ColCount() - 2; ++col) {
    for (int row = 0; row < grid_.RowCount(); ++row) grid_.SetCell(col, row, grid_.Cell(col + 1, row));
  }
  if (grid_.ColCount() > 1) grid_.SetColCount(grid_.ColCount() - 1);
  if (currentColumn_ >= grid_.ColCount()) currentColumn_ = grid_.ColCount() - 1;
  modified_ = true;
  MarkUnchecked(false);
  return true;
}

bool TConsort::DeleteVoice() {
  if (grid_.RowCount() <= 2) return false;
  if (grid_.Selection().Top == 0) {
    if (grid_.Row() + 1 >= grid_.RowCount()) {
      prompts_.Message(GridIndexMessage);
      return false;
    }
    const int col = grid_.Col();
    const int row = grid_.Row() + 1;
    grid_.SetSelection({col, row, col, row});
  }
  const int top = std::max(grid_.Selection().Top, 1);
  for (int row = top; row <= grid_.RowCount() - 2; ++row) {
    for (int col = 0; col < grid_.ColCount(); ++col) grid_.SetCell(col, row, grid_.Cell(col, row + 1));
  }
  grid_.SetRowCount(grid_.RowCount() - 1);
  modified_ = true;
  MarkUnchecked(false);
  return true;
}

bool TConsort::AddSeveral(int columns, int voices) {
  columns = std::max(columns, 0);
  // Never more voices than there are channels.
  voices = std::clamp(voices, 0, std::max(0, MaxVoices + 1 - grid_.RowCount()));
  const int oldCols = grid_.ColCount();
  const int oldRows = grid_.RowCount();
  grid_.SetRowCount(oldRows + voices);
  grid_.SetColCount(oldCols + columns);
  for (int col = oldCols; col < grid_.ColCount(); ++col) ClearColumn(grid_, col);
  for (int row = oldRows; row < grid_.RowCount(); ++row) ClearRow(grid_, row);
  modified_ = true;
  MarkUnchecked();
  return true;
}

bool TConsort::FillEmptyCells() {
  bool wrote = false;
  for (int col = 0; col < grid_.ColCount(); ++col) {
    for (int row = 1; row < grid_.RowCount(); ++row) {
      if (grid_.Cell(col, row).empty()) {
        grid_.SetCell(col, row, "=");
        wrote = true;
      }
    }
  }
  // Writing is an edit: a fill that is not saved must not vanish without a question.
  if (wrote) modified_ = true;
  return wrote;
}

}  // namespace sonavel
