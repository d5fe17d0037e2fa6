// write FICHIER [--tempo P] [--instrument N] [--caption TEXTE]: makes a tablature file from a plain
// table read on stdin (UTF-8), one line per grid row, cells separated by tabs: the first line holds
// the durations, every further line a voice. Every line is a row: an empty line is a voice of empty
// cells, and a '#' is part of its cell ("#A" is an A). A byte-order mark before the table is dropped.
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <sstream>
#include <string_view>

#include "app/cli/argument_reader.h"
#include "app/cli/commands.h"
#include "app/cli/own_inputs.h"
#include "files/file_error.h"
#include "files/limits.h"
#include "files/read_file.h"
#include "tabfile/tablature_file.h"
#include "tabfile/tempo.h"
#include "tabfile/windows1252.h"

namespace sonavel::cli {
namespace {

constexpr const char* Usage = "Usage : sonavel-cli write FICHIER [--tempo P] [--instrument N] [--caption TEXTE]\n";

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// The number of the first line that is not well-formed UTF-8 (a table saved in another encoding),
// 0 when every line is.
std::size_t FirstLineNotUtf8(std::string_view text) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      line += byte == '\n';
      ++i;
      continue;
    }
    char32_t cp = 0;
    const std::size_t length = ReadUtf8(text.substr(i), cp);
    if (length == 0) return line;
    i += length;
  }
  return 0;
}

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

// The table on the standard input, every row as wide as the widest; nothing when it cannot be read,
// holds too many cells or no row at all (the error stream told, naming `file` as not written).
std::optional<std::vector<std::vector<std::string>>> ReadTable(const std::string& file, std::ostream& err) {
  const ReadResult input = ReadWholeDescriptor(STDIN_FILENO, MaxTablatureBytes);
  if (input.Error != 0) {
    err << "sonavel-cli: ne peut lire l'entrée standard : " << FileErrorReason(input.Error) << ", " << file
        << " n'est pas écrit\n";
    return std::nullopt;
  }
  if (input.TooLarge) {
    err << "sonavel-cli: entrée standard trop grande (plus de " << (MaxTablatureBytes >> 20) << " Mo), " << file
        << " n'est pas écrit\n";
    return std::nullopt;
  }
  // Written as it is, such a byte would read back as another character.
  if (const std::size_t line = FirstLineNotUtf8(input.Bytes)) {
    err << "sonavel-cli: l'entrée standard n'est pas en UTF-8 (ligne " << line << "), " << file
        << " n'est pas écrit\n";
    return std::nullopt;
  }
  std::vector<std::vector<std::string>> rows;
  std::size_t columns = 1;
  std::string_view text(input.Bytes);
  if (text.starts_with(ByteOrderMark)) text.remove_prefix(ByteOrderMark.size());
  std::istringstream lines{std::string(text)};
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    columns = std::max(columns, static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t')) + 1);
    // Refused before the row is split.
    if ((rows.size() + 1) * columns > MaxTablatureCells) {
      err << "sonavel-cli: Tablature trop grande pour être enregistrée : plus de " << MaxTablatureCells
          << " cellules, " << file << " n'est pas écrit\n";
      return std::nullopt;
    }
    rows.push_back(SplitTabs(line));
  }
  if (rows.empty()) {
    err << "sonavel-cli: l'entrée standard ne contient aucune rangée, " << file << " n'est pas écrit\n";
    return std::nullopt;
  }
  for (auto& row : rows) row.resize(columns);
  return rows;
}

}  // namespace

int RunWrite(const Arguments& args, std::ostream&, std::ostream& err) {
  int tempo = InitialTempoPosition;
  int instrument = MinInstrument;
  std::string caption = "4/4";
  ArgumentReader reader(Usage);
  reader.Integer("--tempo", MinTempoPosition, MaxTempoPosition, tempo);
  reader.Integer("--instrument", MinInstrument, MaxInstrument, instrument);
  reader.Option("--caption", [&caption](const std::string& value) {
    caption = value;
    return true;
  });
  if (!reader.Read(args, 1, err)) return ExitError;
  const std::string* file = &reader.Files()[0];
  if (OverwritesStandardInput(*file, err)) return ExitError;

  // The whole table is read before anything is written: an input that cannot be read, or that holds
  // no row, leaves the file as it was.
  std::optional<std::vector<std::vector<std::string>>> rows = ReadTable(*file, err);
  if (!rows) return ExitError;
  SaveTablature(*file, Tablature{std::move(*rows), caption, tempo, instrument});
  return ExitOk;
}

}  // namespace sonavel::cli
