// A tablature as a plain value: what a file holds, passed between the readers, the writer and the
// model. Row 0 holds the column durations, row v (1 and up) voice v; every row has one text per column.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace sonavel {

struct Tablature {
  std::vector<std::vector<std::string>> Rows{{std::string()}};
  // The measure line: the table's caption, verbatim.
  std::string MeasureText;
  // The tempo bar's position (40..200) and the instrument (0..128); absent when a file states none.
  std::optional<int> TempoPosition;
  std::optional<int> Instrument;

  int ColCount() const { return Rows.empty() ? 0 : static_cast<int>(Rows.front().size()); }
  int RowCount() const { return static_cast<int>(Rows.size()); }
};

}  // namespace sonavel
