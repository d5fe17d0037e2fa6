#include "ui/column_widths.h"

#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>

#include "ui/tgridsonavel.h"

namespace sonavel {
namespace {

// Room around the text, for the grid lines and the cell's margins.
constexpr int Padding = 14;

}  // namespace

ColumnWidths::ColumnWidths(TGridSonavel& grid, int minimum) : QObject(&grid), grid_(grid), minimum_(minimum) {
  GridModel& model = grid.Model();
  connect(&model, &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& from, const QModelIndex& to) { Fit(from.column(), to.column()); });
  connect(&model, &QAbstractItemModel::modelReset, this, &ColumnWidths::FitAll);
  // Texts move between columns when columns come and go.
  for (auto signal : {&QAbstractItemModel::columnsInserted, &QAbstractItemModel::columnsRemoved,
                      &QAbstractItemModel::rowsRemoved}) {
    connect(&model, signal, this, &ColumnWidths::FitAll);
  }
}

int ColumnWidths::Wanted(int col) const {
  // Row 0 is drawn in bold.
  QFont bold = grid_.font();
  bold.setBold(true);
  const QFontMetrics regular(grid_.font());
  const QFontMetrics heavy(bold);
  // Texts of a few characters fit the minimum whatever they hold: only longer ones are measured.
  const int shortest = std::max(1, (minimum_ - Padding) / std::max(1, heavy.horizontalAdvance(QLatin1Char('W'))));
  int width = minimum_;
  for (int row = 0; row < grid_.RowCount(); ++row) {
    const std::string& text = grid_.Cell(col, row);
    if (static_cast<int>(text.size()) <= shortest) continue;
    const QFontMetrics& metrics = row == 0 ? heavy : regular;
    width = std::max(width, metrics.horizontalAdvance(QString::fromStdString(text)) + Padding);
  }
  return width;
}

void ColumnWidths::Fit(int first, int last) {
  last = std::min(last, grid_.ColCount() - 1);
  for (int col = std::max(first, 0); col <= last; ++col) {
    const int width = Wanted(col);
    if (width > minimum_) widened_.insert(col);
    else if (!widened_.erase(col)) continue;  // at the minimum before and after
    if (grid_.columnWidth(col) != width) grid_.setColumnWidth(col, width);
  }
}

void ColumnWidths::FitAll() {
  // Columns widened before go back to the minimum first: their texts may have moved away.
  const std::set<int> before = std::move(widened_);
  widened_.clear();
  for (int col : before) {
    if (col < grid_.ColCount()) grid_.setColumnWidth(col, minimum_);
  }
  Fit(0, grid_.ColCount() - 1);
}

}  // namespace sonavel
