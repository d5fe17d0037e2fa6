// check FICHIER: the syntax check, one line per faulty cell (durations first), and one for voices that
// cannot be played.
#include <ostream>

#include "app/cli/argument_reader.h"
#include "app/cli/commands.h"
#include "app/cli/loaded_tablature.h"
#include "notation/duration.h"

namespace sonavel::cli {

int RunCheck(const Arguments& args, std::ostream& out, std::ostream& err) {
  ArgumentReader reader("Usage : sonavel-cli check FICHIER\n");
  if (!reader.Read(args, 1, err)) return ExitError;
  LoadedTablature tablature(reader.Files()[0], err);
  TConsort& consort = tablature.Consort();
  consort.CheckSyntax(false);
  int faults = 0;
  if (const std::string voices = VoicesNotPlayedMessage(tablature.Grid.RowCount() - 1); !voices.empty()) {
    out << voices << '\n';
    ++faults;
  }
  for (const int col : consort.DurationFaults()) {
    out << "durée, colonne " << col + 1 << " : " << BadDurationMessage << '\n';
    ++faults;
  }
  for (int row = 1; row < tablature.Grid.RowCount(); ++row) {
    for (int col = 0; col < tablature.Grid.ColCount(); ++col) {
      const TCellule* cell = consort.CellAt(row, col);
      if (cell->ErrorText.empty()) continue;
      out << "voix " << row << ", colonne " << col + 1 << " : " << cell->ErrorText << '\n';
      ++faults;
    }
  }
  return faults == 0 ? ExitOk : ExitFaults;
}

}  // namespace sonavel::cli
