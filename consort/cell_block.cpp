#include "consort/cell_block.h"

#include <algorithm>

#include "consort/consort.h"
#include "files/limits.h"
#include "tabfile/html_writer.h"

namespace sonavel {

std::string BlockToTsv(const CellBlock& block) {
  std::string text;
  for (const auto& row : block.Rows) {
    for (std::size_t col = 0; col < row.size(); ++col) {
      if (col > 0) text += '\t';
      for (const char c : row[col]) text += c == '\t' || c == '\n' || c == '\r' ? ' ' : c;
    }
    text += '\n';
  }
  return text;
}

CellBlock TsvToBlock(std::string_view text) {
  CellBlock block;
  if (text.empty()) return block;
  if (text.back() == '\n') text.remove_suffix(1);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  std::size_t width = 0;
  while (true) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string> row;
    for (std::size_t from = 0;;) {
      const std::size_t tab = line.find('\t', from);
      row.emplace_back(line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
      if (tab == std::string_view::npos) break;
      from = tab + 1;
    }
    width = std::max(width, row.size());
    block.Rows.push_back(std::move(row));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  for (auto& row : block.Rows) row.resize(width);
  return block;
}

namespace {

GridRect Clamped(const TabGrid& grid, const GridRect& rect) {
  const auto clamp = [](int v, int count) { return std::clamp(v, 0, count - 1); };
  return {clamp(std::min(rect.Left, rect.Right), grid.ColCount()), clamp(std::min(rect.Top, rect.Bottom), grid.RowCount()),
          clamp(std::max(rect.Left, rect.Right), grid.ColCount()),
          clamp(std::max(rect.Top, rect.Bottom), grid.RowCount())};
}

CellBlock Filled(int width, int height, const std::string& text) {
  return {std::vector<std::vector<std::string>>(static_cast<std::size_t>(height),
                                                std::vector<std::string>(static_cast<std::size_t>(width), text))};
}

}  // namespace

CellBlock CopyBlock(const TabGrid& grid, const GridRect& rect) {
  const GridRect r = Clamped(grid, rect);
  CellBlock block;
  for (int row = r.Top; row <= r.Bottom; ++row) {
    auto& texts = block.Rows.emplace_back();
    for (int col = r.Left; col <= r.Right; ++col) texts.push_back(grid.Cell(col, row));
  }
  return block;
}

CellEdit PasteEdit(const TabGrid& grid, const GridRect& selection, const CellBlock& block, int maxVoices) {
  const GridRect r = Clamped(grid, selection);
  CellEdit edit{grid.ColCount(), grid.RowCount(), r.Left, r.Top, block};
  if (block.Width() == 1 && block.Height() == 1 && (r.Right > r.Left || r.Bottom > r.Top)) {
    edit.Texts = Filled(r.Right - r.Left + 1, r.Bottom - r.Top + 1, block.Rows[0][0]);
  }
  // Columns are added as far as the block reaches; voices only up to the most the tablature holds,
  // and the rows of the block below them are left out.
  edit.Cols = std::max(edit.Cols, r.Left + edit.Texts.Width());
  edit.Rows = std::max(edit.Rows, std::min(r.Top + edit.Texts.Height(), maxVoices + 1));
  const int keptRows = std::max(0, std::min(edit.Texts.Height(), edit.Rows - r.Top));
  edit.Texts.Rows.resize(static_cast<std::size_t>(keptRows));
  return edit;
}

CellEdit ClearEdit(const TabGrid& grid, const GridRect& rect) {
  const GridRect r = Clamped(grid, rect);
  return {grid.ColCount(), grid.RowCount(), r.Left, r.Top, Filled(r.Right - r.Left + 1, r.Bottom - r.Top + 1, {})};
}

std::optional<Message> RefusedEdit(const CellEdit& edit) {
  const std::size_t cells = static_cast<std::size_t>(edit.Cols) * static_cast<std::size_t>(edit.Rows);
  if (cells > MaxTablatureCells) return TooManyCellsMessage(cells);
  for (int row = 0; row < edit.Texts.Height(); ++row) {
    for (int col = 0; col < edit.Texts.Width(); ++col) {
      const std::string& text = edit.Texts.Rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
      if (auto message = UnstorableCellMessage(text, static_cast<std::size_t>(edit.Top + row),
                                               static_cast<std::size_t>(edit.Left + col))) {
        return message;
      }
    }
  }
  return std::nullopt;
}

CellEdit ApplyCellEdit(TabGrid& grid, const CellEdit& edit) {
  CellEdit inverse{grid.ColCount(), grid.RowCount(), edit.Left, edit.Top, {}};
  // The texts that the edit overwrites and that the old shape holds.
  const int right = std::min(edit.Left + edit.Texts.Width(), inverse.Cols) - 1;
  const int bottom = std::min(edit.Top + edit.Texts.Height(), inverse.Rows) - 1;
  if (right >= edit.Left && bottom >= edit.Top) inverse.Texts = CopyBlock(grid, {edit.Left, edit.Top, right, bottom});

  if (edit.Rows != grid.RowCount()) grid.SetRowCount(edit.Rows);
  if (edit.Cols != grid.ColCount()) grid.SetColCount(edit.Cols);
  for (int row = 0; row < edit.Texts.Height() && edit.Top + row < grid.RowCount(); ++row) {
    const auto& texts = edit.Texts.Rows[static_cast<std::size_t>(row)];
    for (int col = 0; col < edit.Texts.Width() && edit.Left + col < grid.ColCount(); ++col) {
      grid.SetCell(edit.Left + col, edit.Top + row, texts[static_cast<std::size_t>(col)]);
    }
  }
  return inverse;
}

CellEdit ApplyCellEdit(TConsort& consort, const CellEdit& edit) {
  CellEdit inverse = ApplyCellEdit(consort.Grid(), edit);
  consort.EnsureCells();
  consort.KeepCurrentColumnInGrid();
  consort.MarkModified();
  consort.MarkUnchecked();
  return inverse;
}

}  // namespace sonavel
