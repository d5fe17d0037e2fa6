// write FICHIER [--tempo P] [--instrument N] [--caption TEXTE]: makes a tablature file from a plain
// table read on stdin (UTF-8), one line per grid row, cells separated by tabs: the first line holds
// the durations, every further line a voice. Blank lines and lines starting with '#' are skipped.
#include <charconv>
#include <iostream>
#include <istream>
#include <ostream>

#include "app/cli/commands.h"
#include "consort/grid_tablature.h"
#include "consort/memory_grid.h"
#include "tabfile/tablature_file.h"
#include "tabfile/tempo.h"

namespace sonavel::cli {
namespace {

constexpr const char* Usage = "Usage : sonavel-cli write FICHIER [--tempo P] [--instrument N] [--caption TEXTE]\n";

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> cells;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return cells;
    start = tab + 1;
  }
}

bool ReadInt(const std::string& text, int& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

}  // namespace

int RunWrite(const Arguments& args, std::ostream&, std::ostream& err) {
  const std::string* file = nullptr;
  int tempo = InitialTempoPosition;
  int instrument = MinInstrument;
  std::string caption = "4/4";
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == "--tempo" && hasValue && ReadInt(args[i + 1], tempo)) {
      tempo = ClampTempoPosition(tempo);
      ++i;
    } else if (arg == "--instrument" && hasValue && ReadInt(args[i + 1], instrument)) {
      instrument = ClampInstrument(instrument);
      ++i;
    } else if (arg == "--caption" && hasValue) {
      caption = args[++i];
    } else if (!file && !arg.starts_with("--")) {
      file = &arg;
    } else {
      err << Usage;
      return ExitError;
    }
  }
  if (!file) {
    err << Usage;
    return ExitError;
  }

  MemoryGrid grid;
  int row = 0;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    grid.SetRow(row++, SplitTabs(line));
  }
  SaveTablature(*file, Tablature{GridRows(grid), caption, tempo, instrument});
  return ExitOk;
}

}  // namespace sonavel::cli
