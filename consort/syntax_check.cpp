#include "consort/syntax_check.h"

#include <utility>
#include <vector>

#include "consort/consort.h"
#include "notation/duration.h"

namespace sonavel {

std::string FaultPlace(const TCellule& cell) {
  std::string place = "Voix " + std::to_string(cell.Row) + ", colonne " + std::to_string(cell.Col + 1);
  // A glide is written in the cell it starts from: the fault is found where it arrives (a glide with
  // no column to arrive in is at fault where it starts).
  if (cell.ErrorText == cell_messages::BadGlide && cell.GlissTarget && cell.Col > 0) {
    place += " (glissando parti de la colonne " + std::to_string(cell.Col) + ")";
  }
  return place;
}

int CheckSyntaxShown(TConsort& consort, Prompts& prompts) {
  consort.CheckSyntax(false);
  TabGrid& grid = consort.Grid();
  if (const std::string voices = VoicesNotPlayedMessage(grid.RowCount() - 1); !voices.empty()) {
    prompts.Message(voices);
  }
  // The faulty cells in the order of the check: the durations, then voice by voice, each from left
  // to right.
  std::vector<std::pair<int, int>> faulty;
  for (const int col : consort.DurationFaults()) faulty.emplace_back(0, col);
  for (int row = 1; row < grid.RowCount(); ++row) {
    for (int col = 0; col < grid.ColCount(); ++col) {
      const TCellule* cell = consort.CellAt(row, col);
      if (cell && !cell->ErrorText.empty()) faulty.emplace_back(row, col);
    }
  }
  // A tablature can hold thousands of faulty cells (an imported one, before its empty cells are
  // filled): when there is more than one, each box also offers to end the series.
  const bool series = faulty.size() > 1;
  for (const auto& [row, col] : faulty) {
    consort.Select(row, col);
    grid.SetLeftCol(col);
    const Buttons buttons = series ? Buttons::OkStop : Buttons::Ok;
    if (row == 0) {
      const std::string place = "Durée de la colonne " + std::to_string(col + 1);
      if (prompts.QuestionAt(PromptKind::Information, BadDurationMessage, place, buttons) == Answer::Stop) break;
      continue;
    }
    const TCellule& cell = *consort.CellAt(row, col);
    const std::string text(cell.ErrorText);
    if (prompts.QuestionAt(PromptKind::Information, text, FaultPlace(cell), buttons) == Answer::Stop) break;
  }
  return static_cast<int>(faulty.size());
}

}  // namespace sonavel
