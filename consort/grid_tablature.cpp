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
  // Empty the grid first, so that nothing of its former content survives.
  grid.SetColCount(1);
  grid.SetRowCount(1);
  grid.SetCell(0, 0, std::string());
  const int cols = rows.empty() ? 1 : static_cast<int>(rows.front().size());
  grid.SetColCount(cols);
  grid.SetRowCount(static_cast<int>(rows.size()));
  for (std::size_t row = 0; row < rows.size(); ++row) {
    auto& texts = rows[row];
    for (std::size_t col = 0; col < texts.size() && col < static_cast<std::size_t>(cols); ++col) {
      if (!texts[col].empty()) grid.SetCell(static_cast<int>(col), static_cast<int>(row), std::move(texts[col]));
    }
  }
  grid.Repaint();
}

bool AcceptSignature(bool signatureFound, Prompts& prompts) {
  return signatureFound ||
         prompts.Question(PromptKind::Warning, MissingSignatureQuestion, Buttons::YesNo) != Answer::No;
}

}  // namespace sonavel
