// Any text in the cells of one voice: the parser must neither crash nor leave a pitch it cannot play.
// The first byte chooses the Pythagorean mode; the rest is split into cells at each newline.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "notation/cellule.h"
#include "notation/memory_grid.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sonavel;
  if (size == 0) return 0;
  const bool pythagorean = data[0] & 1;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string> cells;
  for (;;) {
    const auto newline = rest.find('\n');
    cells.emplace_back(rest.substr(0, newline));
    if (newline == std::string_view::npos || cells.size() >= 64) break;
    rest.remove_prefix(newline + 1);
  }

  MemoryGrid grid(static_cast<int>(cells.size()), 2);
  grid.SetRow(1, cells);
  TCellule* prev = nullptr;
  for (int col = 0; col < grid.ColCount(); ++col) {
    auto cell = std::make_unique<TCellule>(prev, 1, col);
    prev = cell.get();
    grid.SetObject(col, 1, std::move(cell));
  }
  for (int col = 0; col < grid.ColCount(); ++col) {
    TCellule& cell = *grid.Object(col, 1);
    const bool ok = cell.Parse(grid, pythagorean);
    if (ok != cell.ErrorText.empty()) std::abort();
    if (!std::isfinite(cell.Deviation) || std::fabs(cell.Deviation) > 50.000001) std::abort();
    if (cell.PitchClass > 11) std::abort();
  }
  return 0;
}
