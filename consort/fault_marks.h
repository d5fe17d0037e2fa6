// The faulty cells that a syntax check found, each with its message, for the grid to draw: a mark
// lasts from the check that finds the fault until the cell is corrected, or until the next check.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>

namespace sonavel {

class TConsort;

class FaultMarks {
 public:
  // Takes the faults of the model's cells as the check has just parsed them, in place of the old.
  void Collect(const TConsort& consort);
  // The text of a cell changed: the cell is read again, as the check would read it after its left
  // neighbour, and its mark goes when it now reads without fault (or takes the new message). The
  // mark of a glide that the cell starts is read again too.
  void TextChanged(const TConsort& consort, int col, int row);
  // Columns or voices moved: the marks no longer stand on their cells.
  void Clear() { marks_.clear(); }

  // The message of the fault at the cell; null when it has none.
  const std::string* At(int col, int row) const;
  bool Empty() const { return marks_.empty(); }
  std::size_t Count() const { return marks_.size(); }

 private:
  static std::uint64_t Key(int col, int row) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(row)) << 32) | static_cast<std::uint32_t>(col);
  }
  std::unordered_map<std::uint64_t, std::string> marks_;
};

}  // namespace sonavel
