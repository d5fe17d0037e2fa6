// Any text in the cells of one voice: the parser must neither crash nor leave a pitch it cannot play.
// The first byte chooses the Pythagorean mode; the rest is split into cells at each newline.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "notation/cellule.h"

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

  std::vector<TCellule> voice;
  voice.reserve(cells.size());
  for (std::size_t col = 0; col < cells.size(); ++col) {
    voice.emplace_back(col == 0 ? nullptr : &voice[col - 1], 1, static_cast<std::int32_t>(col));
  }
  for (std::size_t col = 0; col < cells.size(); ++col) {
    TCellule& cell = voice[col];
    const bool ok = cell.Parse(cells[col], cell.Prev, pythagorean);
    if (ok != cell.ErrorText.empty()) std::abort();
    if (!std::isfinite(cell.Deviation) || std::fabs(cell.Deviation) > 50.000001) std::abort();
    if (cell.PitchClass > 11) std::abort();
  }
  return 0;
}
