#include "consort/fault_marks.h"

#include "consort/consort.h"
#include "notation/duration.h"

namespace sonavel {

void FaultMarks::Collect(const TConsort& consort) {
  marks_.clear();
  const TabGrid& grid = consort.Grid();
  for (const int col : consort.DurationFaults()) marks_.emplace(Key(col, 0), BadDurationMessage);
  for (int row = 1; row < grid.RowCount(); ++row) {
    for (int col = 0; col < grid.ColCount(); ++col) {
      const TCellule* cell = consort.CellAt(row, col);
      if (cell && !cell->ErrorText.empty()) marks_.emplace(Key(col, row), std::string(cell->ErrorText));
    }
  }
}

void FaultMarks::TextChanged(const TConsort& consort, int col, int row) {
  if (marks_.empty()) return;
  if (row == 0) {
    if (IsWellWrittenDuration(consort.Grid().Cell(col, 0))) marks_.erase(Key(col, 0));
    return;
  }
  const TCellule* cell = consort.CellAt(row, col);
  if (!cell) return;
  // Copies: reading again must not change the model's cells, which the next check parses in order.
  TCellule probe = *cell;
  bool ok = probe.Parse(consort.Grid().Cell(col, row), cell->Prev, consort.Pythagorean());
  if (col == consort.Grid().ColCount() - 1) ok = CheckLastColumn(probe) && ok;
  const auto at = marks_.find(Key(col, row));
  if (at != marks_.end()) {
    if (ok) marks_.erase(at);
    else at->second = probe.ErrorText;
  }
  const auto next = marks_.find(Key(col + 1, row));
  const TCellule* target = consort.CellAt(row, col + 1);
  if (next != marks_.end() && target && next->second == cell_messages::BadGlide) {
    TCellule reached = *target;
    if (reached.Parse(consort.Grid().Cell(col + 1, row), &probe, consort.Pythagorean())) marks_.erase(next);
  }
}

const std::string* FaultMarks::At(int col, int row) const {
  const auto at = marks_.find(Key(col, row));
  return at == marks_.end() ? nullptr : &at->second;
}

}  // namespace sonavel
