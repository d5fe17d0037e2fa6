#include "consort/grid_store.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

namespace sonavel {
namespace {

// The first block holds this many cells; each further one as many as all before it.
constexpr std::size_t FirstBlock = 1024;

// A block of megabytes (the cells of a large tablature, all made by its first check) asks for huge
// pages where the system gives them on request: a few faults instead of thousands of small ones.
void AdviseHugePages(const void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t Huge = std::uintptr_t{2} << 20;
  if (bytes < 2 * Huge) return;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + Huge - 1) & ~(Huge - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(Huge - 1);
  // Advice only: where it is refused the pages are simply small.
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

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

void GridStore::Reserve(std::size_t count) {
  if (count <= free_.size()) return;
  count -= free_.size();
  if (!blocks_.empty() && blocks_.back().capacity() - blocks_.back().size() >= count) return;
  std::size_t held = 0;
  for (const auto& block : blocks_) held += block.size();
  blocks_.emplace_back();
  blocks_.back().reserve(std::max({FirstBlock, held, count}));
  AdviseHugePages(blocks_.back().data(), blocks_.back().capacity() * sizeof(TCellule));
}

TCellule* GridStore::Allocate(const TCellule& cell) {
  if (!free_.empty()) {
    TCellule* object = free_.back();
    free_.pop_back();
    *object = cell;
    return object;
  }
  Reserve(1);
  return &blocks_.back().emplace_back(cell);
}

TCellule* GridStore::AttachObject(int col, int row, const TCellule& cell) {
  if (!Inside(col, row)) return nullptr;
  TCellule*& object = objects_[Index(col, row)];
  if (object) {
    *object = cell;
  } else {
    object = Allocate(cell);
  }
  return object;
}

void GridStore::ClearObjects() {
  std::fill(objects_.begin(), objects_.end(), nullptr);
  blocks_.clear();
  free_.clear();
}

void GridStore::LinkVoiceCells() {
  const auto width = static_cast<std::size_t>(cols_);
  for (std::size_t i = 0; i < width; ++i) Release(objects_[i]);
  Reserve(static_cast<std::size_t>(std::count(objects_.begin() + static_cast<std::ptrdiff_t>(width), objects_.end(),
                                              nullptr)));
  for (int row = 1; row < rows_; ++row) {
    TCellule* prev = nullptr;
    TCellule** slot = &objects_[Index(0, row)];
    for (int col = 0; col < cols_; ++col, ++slot) {
      if (TCellule* cell = *slot) {
        cell->Prev = prev;
        cell->Row = row;
        cell->Col = col;
      } else if (!free_.empty()) {
        *slot = free_.back();
        free_.pop_back();
        **slot = TCellule(prev, row, col);
      } else {
        *slot = &blocks_.back().emplace_back(prev, row, col);  // room reserved above: nothing moves
      }
      prev = *slot;
    }
  }
}

void GridStore::ClearObject(int col, int row) {
  if (Inside(col, row)) Release(objects_[Index(col, row)]);
}

}  // namespace sonavel
