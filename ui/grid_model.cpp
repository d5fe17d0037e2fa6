#include "ui/grid_model.h"

#include <QFont>

namespace sonavel {

QVariant GridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return QString::fromStdString(store_.Text(index.column(), index.row()));
    case Qt::FontRole:
      if (decorator_) {
        QVariant font = decorator_(index.column(), index.row(), role);
        if (font.isValid()) return font;
      }
      if (index.row() == 0) {
        QFont bold;
        bold.setBold(true);
        return bold;
      }
      return {};
    case Qt::TextAlignmentRole:
      return int(Qt::AlignCenter);
    case Qt::BackgroundRole:
    case Qt::ToolTipRole:
      return decorator_ ? decorator_(index.column(), index.row(), role) : QVariant();
    default:
      return {};
  }
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  // A text that the file cannot store (see GridCellDelegate) is refused, however it comes.
  if (value.toString().contains(QLatin1Char('<'))) return false;
  const std::string before = store_.Text(index.column(), index.row());
  std::string after = value.toString().toStdString();
  if (after == before) return true;
  SetText(index.column(), index.row(), after);
  emit CellEdited(index.column(), index.row(), before, after);
  return true;
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

void GridModel::Resize(int cols, int rows) {
  cols = std::max(cols, 1);
  rows = std::max(rows, 1);
  if (bulk_) {
    store_.Resize(cols, rows);
    return;
  }
  const int oldCols = store_.Cols();
  const int oldRows = store_.Rows();
  // Rows first, then columns, each with the matching model signals.
  if (rows > oldRows) {
    beginInsertRows({}, oldRows, rows - 1);
    store_.Resize(oldCols, rows);
    endInsertRows();
  } else if (rows < oldRows) {
    beginRemoveRows({}, rows, oldRows - 1);
    store_.Resize(oldCols, rows);
    endRemoveRows();
  }
  if (cols > oldCols) {
    beginInsertColumns({}, oldCols, cols - 1);
    store_.Resize(cols, rows);
    endInsertColumns();
  } else if (cols < oldCols) {
    beginRemoveColumns({}, cols, oldCols - 1);
    store_.Resize(cols, rows);
    endRemoveColumns();
  }
}

void GridModel::SetText(int col, int row, std::string text) {
  if (!store_.Inside(col, row)) return;
  store_.SetText(col, row, std::move(text));
  if (!bulk_) {
    const QModelIndex at = index(row, col);
    emit dataChanged(at, at, {Qt::DisplayRole, Qt::EditRole});
  }
}

void GridModel::SetRows(std::vector<std::vector<std::string>>&& rows) {
  BeginBulk();
  store_.SetRows(std::move(rows));
  EndBulk();
}

void GridModel::BeginBulk() {
  if (bulk_++ == 0) beginResetModel();
}

void GridModel::EndBulk() {
  if (bulk_ > 0 && --bulk_ == 0) endResetModel();
}

}  // namespace sonavel
