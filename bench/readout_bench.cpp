// The pitch read-out on a tablature of 16 voices x 20,000 columns: what a cursor move costs once the
// cells are parsed, what a move costs after an edit, against a whole syntax check.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "consort/consort.h"
#include "consort/memory_grid.h"
#include "consort/pitch_readout.h"

namespace sonavel {
namespace {

constexpr int kVoices = 16;
constexpr int kColumns = 20000;

// Formats with std::to_chars in fixed notation and the given number of decimals; if the text does
// not fit the 64-byte buffer, to_chars reports an error and "?" is printed instead.
std::string Fixed(double value, int decimals = 1) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

double MicrosecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// Row 0 holds "1/2" in every column, and rows 1 to kVoices take a note from the table by (c * 7 +
// v) % 10, with the digit 1 + v % 5 appended. For example, v = 1 and c = 1 give notes[8] plus "2",
// which is "Eb2".
void Fill(MemoryGrid& grid) {
  static const char* const notes[] = {"C", "D", "E-1", "=", "G", "A-1", "S", "C#", "Eb", "A+1"};
  // One vector is reused for every row. Row 0 is stored before the loop overwrites the vector, so
  // the "1/2" entries only reach row 0.
  std::vector<std::string> row(kColumns, "1/2");
  grid.SetRow(0, row);
  for (int v = 1; v <= kVoices; ++v) {
    for (int c = 0; c < kColumns; ++c) row[c] = std::string(notes[(c * 7 + v) % 10]) + std::to_string(1 + v % 5);
    grid.SetRow(v, row);
  }
}

}  // namespace
}  // namespace sonavel

int main() {
  using namespace sonavel;
  MemoryGrid grid(kColumns, kVoices + 1);
  Fill(grid);
  ScriptedPrompts prompts;
  TConsort consort(grid, "4/4", prompts);

  auto start = std::chrono::steady_clock::now();
  // Timed before the read-out exists, so this figure is the whole-check cost that cursor moves are
  // compared with.
  consort.CheckSyntax(false);
  const double check = MicrosecondsSince(start);

  PitchReadout readout(consort);
  start = std::chrono::steady_clock::now();
  // The first call is timed apart from the later moves, so any one-time work it does is not
  // averaged into the per-move figure.
  readout.Lines(kColumns - 1, 1);
  const double first = MicrosecondsSince(start);

  // The fixed seed makes every run visit the same cursor positions.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> column(0, kColumns - 1);
  std::uniform_int_distribution<int> voice(1, kVoices);
  constexpr int kMoves = 2000;
  start = std::chrono::steady_clock::now();
  std::size_t lines = 0;
  // Adding up the sizes keeps the results in use, and the total is printed at the end.
  for (int i = 0; i < kMoves; ++i) lines += readout.Lines(column(random), voice(random)).size();
  const double move = MicrosecondsSince(start) / kMoves;

  // An edit in the middle, then the cursor one column to the right of it, many times.
  constexpr int kEdits = 200;
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < kEdits; ++i) {
    // Columns 10000 to 10199, one further right on each pass. Row 3 alternates between "G" (even
    // i) and "E-1" (odd i).
    const int at = kColumns / 2 + i;
    grid.SetCell(at, 3, i % 2 ? "E-1" : "G");
    // The read-out is told about the changed column before the next read.
    readout.TextsChanged(at);
    lines += readout.Lines(at + 1, 3).size();
  }
  // The mean per edit covers SetCell, TextsChanged and the read beside it.
  const double edit = MicrosecondsSince(start) / kEdits;

  std::printf("readout_bench: %d voices x %d columns (%zu lines read)\n", kVoices, kColumns, lines);
  // The timings are in microseconds, so dividing by 1000 gives milliseconds, shown with two
  // decimals.
  std::printf("whole syntax check: %s ms\n", Fixed(check / 1000.0, 2).c_str());
  std::printf("first read-out at the last column: %s ms\n", Fixed(first / 1000.0, 2).c_str());
  std::printf("cursor move, cells parsed: %s us\n", Fixed(move).c_str());
  std::printf("cursor move after an edit beside it: %s us\n", Fixed(edit).c_str());
  return 0;
}
