#include <cstdint>
#include <limits>

#include "consort/consort.h"
#include "notation/duration.h"

namespace sonavel {
namespace {

bool IsHoldColumn(const TabGrid& grid, int col) {
  for (int row = 1; row < grid.RowCount(); ++row) {
    const std::string& text = grid.Cell(col, row);
    if (text.empty() || text.front() != '=') return false;
  }
  return true;
}

bool FitsInt32(std::int64_t v) {
  return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

bool TConsort::ResolveColumns() {
  bool merged = false;
  int col = 1;
  while (col <= grid_.ColCount() - 1) {
    if (!IsHoldColumn(grid_, col)) {
      ++col;
      continue;
    }
    const Fraction left = ParseDuration(grid_.Cell(col - 1, 0));
    const Fraction right = ParseDuration(grid_.Cell(col, 0));
    const std::int64_t n = static_cast<std::int64_t>(left.Numerator) * right.Denominator +
                           static_cast<std::int64_t>(right.Numerator) * left.Denominator;
    const std::int64_t d = static_cast<std::int64_t>(left.Denominator) * right.Denominator;
    if (!FitsInt32(n) || !FitsInt32(d)) {
      ++col;  // the sum does not fit in a duration: leave the column as it is
      continue;
    }
    auto numerator = static_cast<std::int32_t>(n);
    auto denominator = static_cast<std::int32_t>(d);
    ReduceFraction(numerator, denominator);
    grid_.SetCell(col - 1, 0, FractionText(numerator, denominator));
    for (int k = col; k <= grid_.ColCount() - 2; ++k) {
      for (int row = 0; row < grid_.RowCount(); ++row) grid_.SetCell(k, row, grid_.Cell(k + 1, row));
    }
    grid_.SetColCount(grid_.ColCount() - 1);
    merged = true;
  }
  if (merged) {
    MarkUnchecked();
    modified_ = true;  // a merge is an edit: closing the window must offer to save it
    if (currentColumn_ > grid_.ColCount() - 1) currentColumn_ = grid_.ColCount() - 1;
  }
  return merged;
}

}  // namespace sonavel
