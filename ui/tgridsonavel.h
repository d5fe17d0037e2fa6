// TGridSonavel: the tablature grid control. A table view over GridModel that is also the core's
// TabGrid; row 0 (the durations) is drawn in bold and typed characters follow the tablature's rules.
#pragma once
#include <QStyledItemDelegate>
#include <QTableView>
#include <functional>

#include "consort/grid.h"
#include "ui/grid_model.h"

namespace sonavel {

class TGridSonavel : public QTableView, public TabGrid {
  Q_OBJECT
 public:
  explicit TGridSonavel(QWidget* parent = nullptr);

  // TabGrid
  int ColCount() const override { return model_.Store().Cols(); }
  int RowCount() const override { return model_.Store().Rows(); }
  void SetColCount(int count) override { model_.Resize(count, RowCount()); }
  void SetRowCount(int count) override { model_.Resize(ColCount(), count); }
  void SetRows(std::vector<std::vector<std::string>>&& rows) override { model_.SetRows(std::move(rows)); }
  const std::string& Cell(int col, int row) const override { return model_.Store().Text(col, row); }
  void SetCell(int col, int row, std::string text) override { model_.SetText(col, row, std::move(text)); }
  TCellule* Object(int col, int row) const override { return model_.Store().Object(col, row); }
  TCellule* AttachObject(int col, int row, const TCellule& cell) override {
    return model_.Store().AttachObject(col, row, cell);
  }
  void ClearObject(int col, int row) override { model_.Store().ClearObject(col, row); }
  void LinkVoiceCells() override { model_.Store().LinkVoiceCells(); }
  void ClearObjects() override { model_.Store().ClearObjects(); }
  int Col() const override;
  int Row() const override;
  void SetCursor(int col, int row) override;
  int LeftCol() const override;
  void SetLeftCol(int col) override;
  int VisibleColCount() const override;
  GridRect Selection() const override;
  void SetSelection(const GridRect& rect) override;
  bool Editing() const override { return editing_; }
  void SetEditing(bool allowed) override;
  void Repaint() override;

  // Paints now the cursor's column and the column painted so before: the highlight of the column
  // being played, without drawing the rest of the grid.
  void PaintCursorColumnNow();

  GridModel& Model() { return model_; }
  int DefaultRowHeight() const;

  // Called for every key that reaches the grid or its cell editor, before the key takes effect.
  void NotifyKeyDown() { emit KeyDown(); }
  bool ForwardingKey() const { return forwardingKey_; }

  // Tells whether the tablature is being played: a key then only stops it.
  void SetPlayingQuery(std::function<bool()> playing) { playing_ = std::move(playing); }
  // A key now only stops playback: during playback, and until the keys that stopped it are
  // released (the A of a Ctrl+A whose Ctrl stopped it does not run note+).
  bool TakesEveryKey() const { return stopping_ || (playing_ && playing_()); }
  // Enter: the next voice's cell, or the first voice of the next column after the last voice;
  // Shift+Enter: the previous voice's cell.
  void MoveAfterEnter(bool back);

 signals:
  // GrilleKeyDown: any key pressed in the grid, modifiers alone included.
  void KeyDown();
  // currentCellChanged: the current cell changed.
  void CurrentCellChanged();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  GridModel model_;
  bool editing_ = true;
  bool forwardingKey_ = false;
  bool stopping_ = false;
  std::function<bool()> playing_;
  int paintedCol_ = -1;
};

// The cell editor's delegate: applies the typing rules inside the cell being edited too.
class GridCellDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit GridCellDelegate(TGridSonavel* grid) : QStyledItemDelegate(grid), grid_(grid) {}

  // The cell's line editor, which refuses '<': the file format stores texts as they are, and the
  // reader would take it for the start of a tag.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 protected:
  bool eventFilter(QObject* editor, QEvent* event) override;

 private:
  TGridSonavel* grid_;
};

}  // namespace sonavel
