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
  Grid.SetColCount(Grid.ColCount() + 1);
  ClearColumn(Grid, Grid.ColCount() - 1);
  Modified = true;
  MarkUnchecked();
  return true;
}

bool TConsort::AddVoice() {
  if (Grid.RowCount() > MaxVoices) return false;
  Grid.SetRowCount(Grid.RowCount() + 1);
  ClearRow(Grid, Grid.RowCount() - 1);
  Modified = true;
  MarkUnchecked();
  return true;
}

bool TConsort::InsertColumn() {
  const int left = Grid.Selection().Left;
  Grid.SetColCount(Grid.ColCount() + 1);
  for (int col = Grid.ColCount() - 1; col >= left + 1; --col) {
    for (int row = 0; row < Grid.RowCount(); ++row) Grid.SetCell(col, row, Grid.Cell(col - 1, row));
  }
  ClearColumn(Grid, std::clamp(left, 0, Grid.ColCount() - 1));
  Modified = true;
  MarkUnchecked();
  return true;
}

bool TConsort::InsertVoice() {
  if (Grid.RowCount() > MaxVoices) return false;
  if (Grid.Row() == 0) Grid.SetCursor(Grid.Col(), 1);
  Grid.SetRowCount(Grid.RowCount() + 1);
  const int at = std::max(Grid.Row(), 1);
  for (int row = Grid.RowCount() - 1; row >= at + 1; --row) {
    for (int col = 0; col < Grid.ColCount(); ++col) Grid.SetCell(col, row, Grid.Cell(col, row - 1));
  }
  ClearRow(Grid, at);
  Modified = true;
  MarkUnchecked();
  return true;
}

bool TConsort::DeleteColumn() {
  const int left = std::clamp(Grid.Selection().Left, 0, Grid.ColCount() - 1);
  for (int col = left; col <= Grid.ColCount() - 2; ++col) {
    for (int row = 0; row < Grid.RowCount(); ++row) Grid.SetCell(col, row, Grid.Cell(col + 1, row));
  }
  if (Grid.ColCount() > 1) Grid.SetColCount(Grid.ColCount() - 1);
  if (CurrentColumn >= Grid.ColCount()) CurrentColumn = Grid.ColCount() - 1;
  Modified = true;
  MarkUnchecked(false);
  return true;
}

bool TConsort::DeleteVoice() {
  if (Grid.RowCount() <= 2) return false;
  if (Grid.Selection().Top == 0) {
    if (Grid.Row() + 1 >= Grid.RowCount()) {
      prompts_.Message(GridIndexMessage);
      return false;
    }
    const int col = Grid.Col();
    const int row = Grid.Row() + 1;
    Grid.SetSelection({col, row, col, row});
  }
  const int top = std::max(Grid.Selection().Top, 1);
  for (int row = top; row <= Grid.RowCount() - 2; ++row) {
    for (int col = 0; col < Grid.ColCount(); ++col) Grid.SetCell(col, row, Grid.Cell(col, row + 1));
  }
  Grid.SetRowCount(Grid.RowCount() - 1);
  Modified = true;
  MarkUnchecked(false);
  return true;
}

bool TConsort::AddSeveral(int columns, int voices) {
  columns = std::max(columns, 0);
  // Never more voices than there are channels.
  voices = std::clamp(voices, 0, std::max(0, MaxVoices + 1 - Grid.RowCount()));
  const int oldCols = Grid.ColCount();
  const int oldRows = Grid.RowCount();
  Grid.SetRowCount(oldRows + voices);
  Grid.SetColCount(oldCols + columns);
  for (int col = oldCols; col < Grid.ColCount(); ++col) ClearColumn(Grid, col);
  for (int row = oldRows; row < Grid.RowCount(); ++row) ClearRow(Grid, row);
  Modified = true;
  MarkUnchecked();
  return true;
}

bool TConsort::FillEmptyCells() {
  bool wrote = false;
  for (int col = 0; col < Grid.ColCount(); ++col) {
    for (int row = 1; row < Grid.RowCount(); ++row) {
      if (Grid.Cell(col, row).empty()) {
        Grid.SetCell(col, row, "=");
        wrote = true;
      }
    }
  }
  // Writing is an edit: a fill that is not saved must not vanish without a question.
  if (wrote) Modified = true;
  return wrote;
}

}  // namespace sonavel
