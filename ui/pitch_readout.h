// What a tablature window shows of its cells beyond their texts: the faults of the last check drawn
// in the grid with their messages, the pitch read-out of the current cell for the status bar and,
// as its tooltip, of any cell. The status bar's permanent widget that shows the read-out of the
// active window's current cell.
#pragma once
#include <QLabel>
#include <QPointer>
#include <memory>

#include "consort/fault_marks.h"
#include "consort/pitch_readout.h"

class QMdiArea;
class QMdiSubWindow;

namespace sonavel {

class TConsort;
class TGridSonavel;

class CellInspector : public QObject {
  Q_OBJECT
 public:
  explicit CellInspector(TGridSonavel& grid);

  // The window's model, once made: the read-out reads its cells, and its checks mark the faults.
  void Attach(TConsort& consort);

  // The read-out of the grid's current cell, in one line; empty before the model is made.
  QString CurrentReadout();
  // The read-out of any cell, one line per fact, after the fault the last check found there.
  QString CellTooltip(int col, int row);
  const FaultMarks& Marks() const { return marks_; }

 signals:
  // The current cell's read-out may have changed: the cursor moved, texts changed, the cells were
  // checked. Sent once per turn of the event loop, however many cells a command changed.
  void ReadoutChanged();

 private:
  QVariant Decorate(int col, int row, int role);
  void TextsChanged(int left, int top, int right, int bottom);
  void ShapeChanged();
  void Checked();
  void Schedule();

  TGridSonavel& grid_;
  TConsort* consort_ = nullptr;
  std::unique_ptr<PitchReadout> readout_;
  FaultMarks marks_;
  bool scheduled_ = false;
};

// Shows the read-out of the current cell of the frame's active tablature window.
class PitchReadoutLabel : public QLabel {
  Q_OBJECT
 public:
  explicit PitchReadoutLabel(QMdiArea& area, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // Follows the window now active (none: the label is emptied).
  void Follow(QMdiSubWindow* sub);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Refresh();

  QMdiArea& area_;
  QPointer<CellInspector> inspector_;
  QMetaObject::Connection connection_;
};

}  // namespace sonavel
