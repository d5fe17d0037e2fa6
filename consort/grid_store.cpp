#include "consort/grid_store.h"

#include <algorithm>

namespace sonavel {
namespace {

// The first block holds this many cells; each further one as many as all before it.
constexpr std::size_t FirstBlock = 1024;

}  // namespace

const std::string& GridStore::Empty() {
  static const std::string empty;
  return empty;
}

void GridStore::Release(Slot& slot) {
  if (!slot.object) return;
  free_.push_back(slot.object);
  slot.object = nullptr;
}

void GridStore::Resize(int cols, int rows) {
  cols = std::max(cols, 1);
  rows = std::max(rows, 1);
  if (cols == cols_) {
    // Voices come and go at the bottom: the array grows or shrinks in place.
    for (std::size_t i = static_cast<std::size_t>(cols) * rows; i < slots_.size(); ++i) Release(slots_[i]);
    slots_.resize(static_cast<std::size_t>(cols) * rows);
    rows_ = rows;
    return;
  }
  std::vector<Slot> next(static_cast<std::size_t>(cols) * rows);
  for (int r = 0; r < rows_; ++r) {
    for (int c = 0; c < cols_; ++c) {
      Slot& slot = slots_[Index(c, r)];
      if (r < rows && c < cols) {
        next[static_cast<std::size_t>(r) * cols + c] = std::move(slot);
      } else {
        Release(slot);
      }
    }
  }
  slots_ = std::move(next);
  cols_ = cols;
  rows_ = rows;
}

TCellule* GridStore::AttachObject(int col, int row, const TCellule& cell) {
  if (!Inside(col, row)) return nullptr;
  Slot& slot = slots_[Index(col, row)];
  if (slot.object) {
    *slot.object = cell;
    return slot.object;
  }
  if (!free_.empty()) {
    slot.object = free_.back();
    free_.pop_back();
    *slot.object = cell;
    return slot.object;
  }
  if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
    std::size_t held = 0;
    for (const auto& block : blocks_) held += block.size();
    blocks_.emplace_back();
    blocks_.back().reserve(std::max(FirstBlock, held));
  }
  slot.object = &blocks_.back().emplace_back(cell);
  return slot.object;
}

void GridStore::ClearObject(int col, int row) {
  if (Inside(col, row)) Release(slots_[Index(col, row)]);
}

}  // namespace sonavel
