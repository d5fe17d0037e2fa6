// Any bytes imported at any resolution, with or without the bends: the import must end with a well-shaped grid or a clear
// message, and every cell it writes must read back. The same bytes, read as the cells of a small
// tablature, are exported as the program exports and imported back: every voice must sound the
// same pitches at the same times.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <cmath>
#include <optional>

#include "consort/consort.h"
#include "consort/grid_tablature.h"
#include "consort/memory_grid.h"
#include "consort/midi_import.h"
#include "consort/prompts.h"
#include "midi/midi_file_error.h"
#include "midi/smf_reader.h"
#include "midi/smf_writer.h"
#include "notation/cellule.h"
#include "notation/duration.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// What one voice sounds: from each start (in beats), a pitch in cents, or nothing.
struct Segment {
  double Start;
  std::optional<double> Cents;
};

// The segments of every voice of a grid of texts, holds joined to their note; what follows the last
// note is left out (a file says nothing after it).
std::vector<std::vector<Segment>> Sounds(const Rows& rows) {
  std::vector<double> starts{0.0};
  for (const std::string& duration : rows[0]) starts.push_back(starts.back() + sonavel::FractionBeats(sonavel::ParseDuration(duration)));
  std::vector<std::vector<Segment>> voices;
  for (std::size_t v = 1; v < rows.size(); ++v) {
    std::vector<Segment> segments;
    std::vector<std::unique_ptr<sonavel::TCellule>> cells;
    for (std::size_t c = 0; c < rows[v].size(); ++c) {
      sonavel::TCellule* prev = cells.empty() ? nullptr : cells.back().get();
      cells.push_back(std::make_unique<sonavel::TCellule>(prev, static_cast<int>(v), static_cast<int>(c)));
      const std::string& text = rows[v][c];
      cells.back()->Parse(text, prev, false);
      const sonavel::TCellule& cell = *cells.back();
      if (!text.empty() && cell.IsHold) continue;
      std::optional<double> cents;
      if (!text.empty() && !cell.IsSilence) cents = double(cell.Key()) * 100.0 + cell.Deviation;
      if (!cents && (segments.empty() || !segments.back().Cents)) continue;
      segments.push_back({starts[c], cents});
    }
    if (!segments.empty() && segments.back().Cents) segments.push_back({starts.back(), std::nullopt});
    voices.push_back(std::move(segments));
  }
  return voices;
}

// A small tablature spelt from the bytes: one to three voices, durations of whole and half beats,
// notes with sharps, flats and commas, holds and silences. A note never follows another on the same
// key directly (it is held instead): the file would end and start the key at one tick. The first
// voice never rests: the import makes no column of a silence common to every voice.
Rows TablatureOf(const std::uint8_t* data, std::size_t size) {
  static constexpr const char* Durations[] = {"1", "1/2", "2", "3/2"};
  static constexpr const char* Accidentals[] = {"", "#", "b"};
  static constexpr const char* Commas[] = {"", "+1", "-1"};
  const std::size_t voices = 1 + data[0] % 3;
  Rows rows(voices + 1);
  std::vector<std::optional<std::int64_t>> lastKey(voices + 1);
  for (std::size_t at = 1; at + voices < size && rows[0].size() < 24; at += voices + 1) {
    rows[0].push_back(Durations[data[at] & 3]);
    for (std::size_t v = 1; v <= voices; ++v) {
      const std::uint8_t b = data[at + v];
      const bool first = rows[v].empty();
      std::string text;
      if (!first && b % 8 == 0) {
        text = "=";
      } else if (!first && b % 8 == 1 && v > 1) {
        text = "S";
      } else {
        text = std::string(1, "CDEFGAB"[(b / 3) % 7]) + Accidentals[(b / 21) % 3] + std::to_string(1 + v) +
               Commas[(b / 63) % 3];
      }
      sonavel::TCellule cell(nullptr, static_cast<int>(v), 0);
      cell.Parse(text, nullptr, false);
      if (text == "S") {
        lastKey[v].reset();
      } else if (text != "=") {
        if (lastKey[v] == cell.Key()) text = "=";
        lastKey[v] = cell.Key();
      }
      rows[v].push_back(text);
    }
  }
  return rows;
}

void ExportedImportsBack(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  Rows rows = TablatureOf(data, size);
  if (rows[0].empty()) return;
  const auto expected = Sounds(rows);
  sonavel::MemoryGrid grid;
  sonavel::FillGrid(grid, Rows(rows));
  sonavel::ScriptedPrompts prompts;
  sonavel::TConsort consort(grid, "4/4", prompts);
  sonavel::TEnregistreurMidi writer("", 4, 4, 120);
  if (!consort.ExportMidi(writer, 1)) std::abort();
  const sonavel::TLecteurMidi reader(sonavel::TLecteurMidi::FromBytes{}, writer.FileBytes());
  if (reader.Damage) std::abort();
  const auto imported = Sounds(sonavel::ImportMidi(reader, 2).Value.Rows);
  if (imported.size() != expected.size()) std::abort();
  for (std::size_t v = 0; v < expected.size(); ++v) {
    if (imported[v].size() != expected[v].size()) std::abort();
    for (std::size_t i = 0; i < expected[v].size(); ++i) {
      const Segment& want = expected[v][i];
      const Segment& got = imported[v][i];
      if (std::abs(want.Start - got.Start) > 1e-9 || want.Cents.has_value() != got.Cents.has_value()) std::abort();
      if (!want.Cents) continue;
      // Within a step of the 14-bit bend. A note that needs no bend at all (Fb3+1 sounds the
      // equal-tempered E) is written with none, and a file without a bend reads as the key's name.
      const bool unbent = std::abs(*want.Cents - 100.0 * std::round(*want.Cents / 100.0)) < 200.0 / 8192.0 / 2.0;
      if (std::abs(*want.Cents - *got.Cents) > (unbent ? 12.0 : 0.05)) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  ExportedImportsBack(data, size);
  // The first byte picks the resolution, including the values no list item gives.
  const std::int32_t choices[] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 0, -1, INT32_MIN, INT32_MAX, 3, 1 << 30};
  const std::int32_t asked = choices[(data[0] & 0x7F) % (sizeof choices / sizeof choices[0])];
  // Its high bit reads the file without the bends.
  const auto bends = data[0] & 0x80 ? sonavel::BendReading::Ignore : sonavel::BendReading::Read;
  const sonavel::TLecteurMidi reader(sonavel::TLecteurMidi::FromBytes{},
                                     std::string(reinterpret_cast<const char*>(data + 1), size - 1), bends);
  sonavel::ImportedMidi imported;
  try {
    imported = sonavel::ImportMidi(reader, asked);
  } catch (const sonavel::MidiFileError& error) {
    // Only a damaged file, a file without a division, or one whose tablature would be too large.
    const bool tooLarge = error.Said().Id == sonavel::MessageId::MidiImportTooLarge;
    if (reader.Division > 0 && !reader.Damage && !tooLarge) std::abort();
    return 0;
  }
  sonavel::MemoryGrid grid;
  sonavel::FillGrid(grid, std::move(imported.Value.Rows));
  if (imported.Pitches.UnmatchedBends < 0 || (bends == sonavel::BendReading::Ignore && imported.Pitches.UnmatchedBends)) {
    std::abort();
  }
  if (imported.Resolution < 1 || grid.RowCount() > 17 || grid.ColCount() < 1) std::abort();
  if (grid.ColCount() > 1 && grid.Cell(0, 0).empty()) std::abort();
  for (int row = 1; row < grid.RowCount(); ++row) {
    std::vector<std::unique_ptr<sonavel::TCellule>> cells;
    for (int col = 0; col < grid.ColCount(); ++col) {
      cells.push_back(std::make_unique<sonavel::TCellule>(cells.empty() ? nullptr : cells.back().get(), row, col));
      // Every cell written reads back, glides and keys below C0 included.
      const std::string& text = grid.Cell(col, row);
      if (!cells.back()->Parse(text, cells.back()->Prev, false) && !text.empty()) std::abort();
    }
  }
  return 0;
}
