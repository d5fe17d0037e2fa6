// Writes a tablature of 16 voices x 20,000 columns, reads it back and checks its syntax, and compares
// the reading with a Python regular-expression scan that merely extracts the same table's cells.
// Prints the figures; never fails on time.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "consort/consort.h"
#include "consort/grid_tablature.h"
#include "consort/memory_grid.h"
#include "consort/playback_timer.h"
#include "midi/recording_backend.h"
#include "midi/tmidi.h"
#include "tabfile/chaine_source.h"
#include "tabfile/html_writer.h"
#include "tabfile/tablature_file.h"

namespace {

using namespace sonavel;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int Voices = 16;
constexpr int Columns = 20000;
// Every figure printed is the minimum over this many rounds.
constexpr int Rounds = 3;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// ru_maxrss is taken in kilobytes and converted to MB. It is the peak of the whole process across
// all phases, not of any single phase.
long PeakRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// Row 0 cycles four durations, and voice v in column c takes notes[(c + 3 * v) % 10]. For example,
// c = 0 and v = 1 give "=".
void Fill(MemoryGrid& grid) {
  const char* durations[] = {"1", "1/2", "3/2", "1/4"};
  const char* notes[] = {"C3", "E3-1", "G3", "=", "A3-1", "F#4+1", "S", "Bb2", "D4-2", "="};
  for (int c = 0; c < Columns; ++c) {
    grid.SetCell(c, 0, durations[c % 4]);
    for (int v = 1; v <= Voices; ++v) grid.SetCell(c, v, notes[(c + 3 * v) % 10]);
  }
}

// Reads the file as bytes and collects the text of every th or td cell, case-insensitively and
// across line breaks, repeating argv[2] times. It prints the cell count and the best time.
const char* PythonScan = R"(
import re, sys, time
cell = re.compile(rb'<t[hd][^>]*>(.*?)</t[hd]', re.I | re.S)
best = None
for _ in range(int(sys.argv[2])):
    start = time.perf_counter()
    with open(sys.argv[1], 'rb') as f:
        cells = cell.findall(f.read())
    elapsed = time.perf_counter() - start
    best = elapsed if best is None else min(best, elapsed)
print(len(cells), best)
)";

// Returns true only when both numbers are read from Python's output. If the script cannot be
// written, Python fails, the scan yields nothing, and the result is false. /usr/bin/python3 is
// preferred, with a fallback to python3 from PATH.
bool RunPython(const fs::path& file, long& cells, double& seconds) {
  const fs::path script = fs::temp_directory_path() / "sonavel-bench-scan.py";
  if (FILE* out = std::fopen(script.c_str(), "w")) {
    std::fputs(PythonScan, out);
    std::fclose(out);
  }
  const char* python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const std::string command =
      std::string(python) + " '" + script.string() + "' '" + file.string() + "' " + std::to_string(Rounds);
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  const bool ok = std::fscanf(pipe, "%ld %lf", &cells, &seconds) == 2;
  pclose(pipe);
  fs::remove(script);
  return ok;
}

}  // namespace

int main() {
  const fs::path file = fs::temp_directory_path() / "sonavel-bench-16x20000.snv";
  // Starting at 1e9 lets the first round's time replace it through std::min.
  double buildSeconds = 1e9;
  double writeSeconds = 1e9;
  {
    MemoryGrid grid(Columns, Voices + 1);
    Fill(grid);
    for (int round = 0; round < Rounds; ++round) {
      const auto start = Clock::now();
      // buildSeconds covers only building the lines. writeSeconds uses the same start, so it
      // includes the build as well as the save.
      const auto lines = BuildHtmlLines({GridRows(grid), "4/4", 120, 20});
      buildSeconds = std::min(buildSeconds, Seconds(start));
      // Each round overwrites the file, and the reading rounds use what the last round left.
      WriteTablatureFile(file, lines);
      writeSeconds = std::min(writeSeconds, Seconds(start));
    }
  }
  const auto bytes = fs::file_size(file);

  double loadSeconds = 1e9;
  double readSeconds = 1e9;
  double checkSeconds = 1e9;
  int faults = 0;
  int cols = 0;
  int rows = 0;
  for (int round = 0; round < Rounds; ++round) {
    MemoryGrid grid;
    ManualTimer timer;
    TMidi midi(std::make_unique<RecordingBackend>());
    ScriptedPrompts prompts;
    TConsort consort(grid, "<mesure>", 20, timer, midi, prompts);

    const auto start = Clock::now();
    // Only loading and decoding the file are in loadSeconds.
    TChaineSource source(LoadTablatureText(file));
    loadSeconds = std::min(loadSeconds, Seconds(start));
    FillGrid(grid, std::move(source.ReadTablature().Value.Rows));
    // The read figure includes the load. Subtracting it from total leaves the syntax check alone.
    const double read = Seconds(start);
    consort.CheckSyntax(false);
    const double total = Seconds(start);
    readSeconds = std::min(readSeconds, read);
    checkSeconds = std::min(checkSeconds, total - read);
    // Faults are counted in the first round only. Rows start at 1 because row 0 holds durations,
    // and CellAt takes the row first.
    if (round == 0) {
      cols = grid.ColCount();
      rows = grid.RowCount();
      for (int r = 1; r < rows; ++r)
        for (int c = 0; c < cols; ++c) faults += !consort.CellAt(r, c)->ErrorText.empty();
    }
  }

  long pythonCells = 0;
  double pythonSeconds = 0;
  const bool python = RunPython(file, pythonCells, pythonSeconds);
  // The file is removed only after the Python scan has read it.
  fs::remove(file);

  std::cout << "tablature of " << Voices << " voices x " << Columns << " columns, " << bytes / 1024 << " KiB"
            << " (best of " << Rounds << ")\n";
  std::printf("  write (build lines + encode + atomic save with fsync): %.3f s (building the lines %.3f s)\n",
              writeSeconds, buildSeconds);
  std::printf("  read back: %.3f s (loading and decoding the file %.3f s), syntax check: %.3f s, together: %.3f s;"
              " grid %d x %d, %d faulty cells\n",
              readSeconds, loadSeconds, checkSeconds, readSeconds + checkSeconds, cols, rows, faults);
  if (python) {
    std::printf("  python regex scan extracting %ld cells: %.3f s\n", pythonCells, pythonSeconds);
    // A ratio above 1 means reading plus checking took longer than the Python scan.
    std::printf("  ratio (read + check) / python scan: %.2f\n", (readSeconds + checkSeconds) / pythonSeconds);
  } else {
    std::printf("  python3 not available: no comparison\n");
  }
  std::printf("  peak resident memory of the whole run: %ld MB\n", PeakRssMb());
  return 0;
}
