// Any bytes imported at any resolution: the import must end with a well-shaped grid or a clear
// message, and every cell it writes must read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "consort/grid_tablature.h"
#include "consort/memory_grid.h"
#include "consort/midi_import.h"
#include "midi/midi_file_error.h"
#include "midi/smf_reader.h"
#include "notation/cellule.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte picks the resolution, including the values no list item gives.
  const std::int32_t choices[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 0, -1, INT32_MIN, INT32_MAX, 3, 1 << 30};
  const std::int32_t asked = choices[data[0] % (sizeof choices / sizeof choices[0])];
  const sonavel::TLecteurMidi reader(sonavel::TLecteurMidi::FromBytes{},
                                     std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  sonavel::ImportedMidi imported;
  try {
    imported = sonavel::ImportMidi(reader, asked);
  } catch (const sonavel::MidiFileError&) {
    if (reader.Division > 0) std::abort();
    return 0;
  }
  sonavel::MemoryGrid grid;
  sonavel::FillGrid(grid, std::move(imported.Value.Rows));
  if (imported.Resolution < 1 || grid.RowCount() > 17 || grid.ColCount() < 1) std::abort();
  if (grid.ColCount() > 1 && grid.Cell(0, 0).empty()) std::abort();
  for (int row = 1; row < grid.RowCount(); ++row) {
    std::vector<std::unique_ptr<sonavel::TCellule>> cells;
    for (int col = 0; col < grid.ColCount(); ++col) {
      cells.push_back(std::make_unique<sonavel::TCellule>(cells.empty() ? nullptr : cells.back().get(), row, col));
      // Only keys below 24 make cells the notation cannot read: they begin with their octave's minus.
      const std::string& text = grid.Cell(col, row);
      if (!cells.back()->Parse(text, cells.back()->Prev, false) && !text.empty() && text[0] != '-') std::abort();
    }
  }
  return 0;
}
