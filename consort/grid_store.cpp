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

void GridStore::Release(TCellule*& object) {
  if (!object) return;
  free_.push_back(object);
  object = nullptr;
}

void GridStore::Resize(int cols, int rows) {
  cols = std::max(cols, 1);
  rows = std::max(rows, 1);
  const auto width = static_cast<std::size_t>(cols);
  if (cols == cols_) {
    // Voices come and go at the bottom: the object slots grow or shrink in place.
    for (std::size_t i = width * rows; i < objects_.size(); ++i) Release(objects_[i]);
    objects_.resize(width * rows, nullptr);
  } else {
    std::vector<TCellule*> next(width * rows, nullptr);
    for (int r = 0; r < rows_; ++r) {
      for (int c = 0; c < cols_; ++c) {
        TCellule*& object = objects_[Index(c, r)];
        if (r < rows && c < cols) {
          next[static_cast<std::size_t>(r) * width + c] = object;
        } else {
          Release(object);
        }
      }
    }
    objects_ = std::move(next);
  }
  texts_.resize(static_cast<std::size_t>(rows));
  for (auto& texts : texts_) texts.resize(width);
  cols_ = cols;
  rows_ = rows;
}

void GridStore::SetRows(std::vector<std::vector<std::string>>&& rows) {
  for (TCellule*& object : objects_) Release(object);
  const std::size_t width = rows.empty() ? 1 : std::max<std::size_t>(rows.front().size(), 1);
  texts_ = std::move(rows);
  if (texts_.empty()) texts_.emplace_back();
  for (auto& texts : texts_) texts.resize(width);
  cols_ = static_cast<int>(width);
  rows_ = static_cast<int>(texts_.size());
  objects_.assign(width * texts_.size(), nullptr);
}

TCellule* GridStore::AttachObject(int col, int row, const TCellule& cell) {
  if (!Inside(col, row)) return nullptr;
  TCellule*& object = objects_[Index(col, row)];
  if (object) {
    *object = cell;
    return object;
  }
  if (!free_.empty()) {
    object = free_.back();
    free_.pop_back();
    *object = cell;
    return object;
  }
  if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) {
    std::size_t held = 0;
    for (const auto& block : blocks_) held += block.size();
    blocks_.emplace_back();
    blocks_.back().reserve(std::max(FirstBlock, held));
  }
  object = &blocks_.back().emplace_back(cell);
  return object;
}

void GridStore::ClearObject(int col, int row) {
  if (Inside(col, row)) Release(objects_[Index(col, row)]);
}

}  // namespace sonavel
