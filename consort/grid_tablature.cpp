#include "consort/grid_tablature.h"

#include "tabfile/chaine_source.h"

namespace sonavel {

std::vector<std::vector<std::string>> GridRows(const TabGrid& grid) {
  std::vector<std::vector<std::string>> rows(static_cast<std::size_t>(grid.RowCount()));
  for (int row = 0; row < grid.RowCount(); ++row) {
    auto& texts = rows[static_cast<std::size_t>(row)];
    texts.reserve(static_cast<std::size_t>(grid.ColCount()));
    for (int col = 0; col < grid.ColCount(); ++col) texts.push_back(grid.Cell(col, row));
  }
  return rows;
}

void FillGrid(TabGrid& grid, std::vector<std::vector<std::string>>&& rows) {
  grid.SetRows(std::move(rows));
  grid.Repaint();
}

bool AcceptSignature(bool signatureFound, Prompts& prompts) {
  return signatureFound ||
         prompts.Question(PromptKind::Warning, MissingSignatureQuestion, Buttons::YesNo) != Answer::No;
}

}  // namespace sonavel
