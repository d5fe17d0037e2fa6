/*
 * A table view over a GridModel that answers the TabGrid calls: cursor, scrolling and selection
 * become model indices, clamped to the grid. Keys reach keyPressEvent first. It sends KeyDown and,
 * during playback, swallows the key. Otherwise it moves on Enter, or rewrites a typed character by
 * the typing rules before passing it to QTableView. GridCellDelegate applies the same rules inside
 * an open cell editor. It skips keys the grid is still forwarding (forwardingKey_), so no key is
 * rewritten twice.
 */
#include "ui/tgridsonavel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <algorithm>

#include "ui/key_rules.h"

namespace sonavel {
namespace {

// Also the rows' minimum size, with a fixed resize mode, so rows never change height.
constexpr int RowHeight = 24;
constexpr int ColumnWidth = 56;
// SetEditing(false) replaces these with no triggers; SetEditing(true) puts them back.
constexpr auto GridEditTriggers =
    QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed;

// The character a plain key types, rewritten by the rules; 0 when the key types nothing we rewrite.
char RewrittenKey(const QKeyEvent* key, std::string_view cellText) {
  // Shortcuts are never rewritten; 0 means the event goes on unchanged.
  if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return 0;
  const QString text = key->text();
  // Composed input of several characters, or any non-ASCII character, passes through as typed.
  if (text.size() != 1 || text[0].unicode() > 0x7f) return 0;
  const char typed = static_cast<char>(text[0].unicode());
  const char rewritten = RewriteTypedChar(typed, cellText);
  // A rule that keeps the character also yields 0, so the caller forwards the original event.
  return rewritten == typed ? 0 : rewritten;
}

// Enter and Shift+Enter, which end the typing in a cell and move to the next or previous voice.
bool IsEnter(const QKeyEvent* key) {
  // Shift is allowed: it only chooses the direction in MoveAfterEnter.
  return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
         !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

}  // namespace

TGridSonavel::TGridSonavel(QWidget* parent) : QTableView(parent) {
  setModel(&model_);
  setItemDelegate(new GridCellDelegate(this));
  horizontalHeader()->hide();
  verticalHeader()->hide();
  horizontalHeader()->setDefaultSectionSize(ColumnWidth);
  horizontalHeader()->setMinimumSectionSize(16);
  verticalHeader()->setDefaultSectionSize(RowHeight);
  verticalHeader()->setMinimumSectionSize(RowHeight);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
  setSelectionMode(QAbstractItemView::ContiguousSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditTriggers(GridEditTriggers);
  setTabKeyNavigation(true);
  setShowGrid(true);
  setWordWrap(false);
}

int TGridSonavel::DefaultRowHeight() const { return RowHeight; }

int TGridSonavel::Col() const {
  const QModelIndex at = currentIndex();
  // With no current cell, callers see column 0; Row does the same.
  return at.isValid() ? at.column() : 0;
}

int TGridSonavel::Row() const {
  const QModelIndex at = currentIndex();
  return at.isValid() ? at.row() : 0;
}

void TGridSonavel::SetCursor(int col, int row) {
  // For example, column 12 on a 10-column grid becomes 9.
  col = std::clamp(col, 0, ColCount() - 1);
  row = std::clamp(row, 0, RowCount() - 1);
  const QModelIndex at = model_.index(row, col);
  // The cursor cell becomes the only selected cell.
  selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
  scrollTo(at, QAbstractItemView::EnsureVisible);
}

// With per-item scrolling the bar's value counts columns, so it is the first column shown.
int TGridSonavel::LeftCol() const { return horizontalScrollBar()->value(); }

void TGridSonavel::SetLeftCol(int col) {
  col = std::clamp(col, 0, ColCount() - 1);
  // The scroll bar's range may lag behind a grid that just grew.
  if (col > horizontalScrollBar()->maximum()) updateGeometries();
  horizontalScrollBar()->setValue(col);
}

int TGridSonavel::VisibleColCount() const {
  const int width = viewport()->width();
  int count = 0;
  // Counts only whole columns. With a 150-pixel viewport and 56-pixel columns: 56, 112, then 168 >
  // 150, so 2.
  for (int col = LeftCol(); col < ColCount(); ++col) {
    const int right = columnViewportPosition(col) + columnWidth(col);
    if (columnViewportPosition(col) < 0 || right > width) break;
    ++count;
  }
  // At least 1, even when no column fits whole.
  return std::max(count, 1);
}

GridRect TGridSonavel::Selection() const {
  const QItemSelection selection = selectionModel()->selection();
  // No selection reads as the cursor's single cell.
  if (selection.isEmpty()) return {Col(), Row(), Col(), Row()};
  // The bounding box of all ranges, starting from values that any range replaces.
  GridRect rect{INT32_MAX, INT32_MAX, -1, -1};
  for (const QItemSelectionRange& range : selection) {
    rect.Left = std::min(rect.Left, range.left());
    rect.Top = std::min(rect.Top, range.top());
    rect.Right = std::max(rect.Right, range.right());
    rect.Bottom = std::max(rect.Bottom, range.bottom());
  }
  return rect;
}

void TGridSonavel::SetSelection(const GridRect& rect) {
  // The corners are put in order, but the cursor goes to the given Right and Bottom. For example,
  // Left 5 and Right 2 select columns 2 to 5 with the cursor in column 2.
  const int left = std::clamp(std::min(rect.Left, rect.Right), 0, ColCount() - 1);
  const int right = std::clamp(std::max(rect.Left, rect.Right), 0, ColCount() - 1);
  const int top = std::clamp(std::min(rect.Top, rect.Bottom), 0, RowCount() - 1);
  const int bottom = std::clamp(std::max(rect.Top, rect.Bottom), 0, RowCount() - 1);
  const QModelIndex cursor = model_.index(std::clamp(rect.Bottom, 0, RowCount() - 1),
                                          std::clamp(rect.Right, 0, ColCount() - 1));
  // NoUpdate keeps the move of the current cell from changing the selection that the next call
  // sets.
  selectionModel()->setCurrentIndex(cursor, QItemSelectionModel::NoUpdate);
  selectionModel()->select(QItemSelection(model_.index(top, left), model_.index(bottom, right)),
                           QItemSelectionModel::ClearAndSelect);
  scrollTo(cursor, QAbstractItemView::EnsureVisible);
}

void TGridSonavel::SetEditing(bool allowed) {
  if (editing_ == allowed) return;
  editing_ = allowed;
  // An open editor's text is committed before the triggers go, so turning editing off keeps what
  // was typed.
  if (!allowed && state() == QAbstractItemView::EditingState) {
    if (auto* editor = viewport()->findChild<QLineEdit*>()) {
      commitData(editor);
      closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
  }
  setEditTriggers(allowed ? GridEditTriggers : QAbstractItemView::NoEditTriggers);
}

void TGridSonavel::Repaint() { viewport()->update(); }

void TGridSonavel::PaintCursorColumnNow() {
  if (!isVisible()) return;
  QRegion region;
  // The column painted last is repainted too, which erases its old highlight. The first value, -1,
  // is skipped.
  for (int col : {paintedCol_, Col()}) {
    if (col < 0 || col >= ColCount()) continue;
    const int x = columnViewportPosition(col);
    // Skips a column lying wholly left of the viewport.
    if (x < 0 && x + columnWidth(col) <= 0) continue;
    region += QRect(x, 0, columnWidth(col), viewport()->height());
  }
  paintedCol_ = Col();
  // repaint draws at once, unlike the deferred update that Repaint uses.
  if (!region.isEmpty()) viewport()->repaint(region);
}

void TGridSonavel::MoveAfterEnter(bool back) {
  const int col = Col();
  const int row = Row();
  if (back) {
    // Shift+Enter never climbs into row 0, the durations row.
    if (row > 1) SetCursor(col, row - 1);
  } else if (row + 1 < RowCount()) {
    SetCursor(col, row + 1);
  } else if (col + 1 < ColCount()) {
    // After the last voice comes row 1 of the next column, or row 0 on a one-row grid. In the last
    // cell, the cursor stays.
    SetCursor(col + 1, RowCount() > 1 ? 1 : 0);
  }
}

void TGridSonavel::keyPressEvent(QKeyEvent* event) {
  if (TakesEveryKey()) {
    // Kept until a real key release, so the rest of a held key combination is swallowed too.
    stopping_ = true;
    NotifyKeyDown();
    event->accept();
    return;
  }
  NotifyKeyDown();
  // While editing, Enter goes to the editor and is handled in GridCellDelegate::eventFilter.
  if (IsEnter(event) && state() != EditingState) {
    MoveAfterEnter(event->modifiers() & Qt::ShiftModifier);
    event->accept();
    return;
  }
  // A character typed on a cell that is not being edited replaces its text: the rules see the cell
  // as the key will leave it, empty.
  const char rewritten = editing_ ? RewrittenKey(event, state() == EditingState ? Cell(Col(), Row()) : "") : 0;
  // Tells the delegate's filter that a key reaching a newly opened editor was handled here
  // already.
  forwardingKey_ = true;
  if (!rewritten) {
    QTableView::keyPressEvent(event);
  } else {
    // The same key carrying the rewritten text; whether the view accepted it is copied back.
    QKeyEvent replaced(event->type(), event->key(), event->modifiers(), QString(QChar(rewritten)),
                       event->isAutoRepeat(), static_cast<quint16>(event->count()));
    QTableView::keyPressEvent(&replaced);
    event->setAccepted(replaced.isAccepted());
  }
  forwardingKey_ = false;
}

void TGridSonavel::keyReleaseEvent(QKeyEvent* event) {
  // Auto-repeat releases come while the key is still down, so they must not end the stopping.
  if (!event->isAutoRepeat()) stopping_ = false;
  QTableView::keyReleaseEvent(event);
}

void TGridSonavel::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (current.isValid()) emit CurrentCellChanged();
}

QWidget* GridCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
  QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
  if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
    // The validator matches the whole text, so any string without '<' is accepted.
    static const QRegularExpression storable(QStringLiteral("[^<]*"));
    edit->setValidator(new QRegularExpressionValidator(storable, edit));
  }
  return editor;
}

bool GridCellDelegate::eventFilter(QObject* object, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    auto* edit = qobject_cast<QLineEdit*>(object);
    // A key that the grid passes on to the editor it opens has been seen, and rewritten, already.
    if (!grid_->ForwardingKey()) {
      grid_->NotifyKeyDown();
      if (edit && IsEnter(key)) {
        // What was typed is kept, and the cursor goes on to the next voice, as a spreadsheet does.
        emit commitData(edit);
        emit closeEditor(edit, QAbstractItemDelegate::NoHint);
        grid_->MoveAfterEnter(key->modifiers() & Qt::ShiftModifier);
        return true;
      }
      if (edit) {
        // The rules see the text as the key will leave it: a selection is replaced.
        QString text = edit->text();
        // For "abc" with "b" selected, the rules see "ac".
        if (edit->hasSelectedText()) text.remove(edit->selectionStart(), edit->selectedText().size());
        if (const char rewritten = RewrittenKey(key, text.toStdString())) {
          // insert replaces the selection, which keeps the text consistent with what the rules
          // were given.
          edit->insert(QString(QChar(rewritten)));
          return true;
        }
      }
    }
  }
  // Keys not consumed here, such as Escape or Tab, get the base delegate's handling.
  return QStyledItemDelegate::eventFilter(object, event);
}

}  // namespace sonavel
