#include "ui/pitch_readout.h"

#include <QColor>
#include <QFont>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QStatusBar>
#include <QTimer>

#include "consort/consort.h"
#include "ui/tfgrille.h"
#include "ui/tgridsonavel.h"

namespace sonavel {
namespace {

// A faulty cell's tint: light enough for its text to stay readable, selected or not.
const QColor FaultTint(255, 200, 200);

QString Joined(const std::vector<std::string>& lines, const char* separator) {
  QStringList parts;
  for (const std::string& line : lines) parts << QString::fromStdString(line);
  return parts.join(QString::fromUtf8(separator));
}

}  // namespace

CellInspector::CellInspector(TGridSonavel& grid) : QObject(&grid), grid_(grid) {
  GridModel& model = grid.Model();
  model.SetDecorator([this](int col, int row, int role) { return Decorate(col, row, role); });
  connect(&model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
    TextsChanged(from.column(), from.row(), to.column(), to.row());
  });
  for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved,
                      &QAbstractItemModel::columnsInserted, &QAbstractItemModel::columnsRemoved}) {
    connect(&model, signal, this, &CellInspector::ShapeChanged);
  }
  connect(&model, &QAbstractItemModel::modelReset, this, &CellInspector::ShapeChanged);
  connect(&grid, &TGridSonavel::CurrentCellChanged, this, &CellInspector::Schedule);
}

void CellInspector::Attach(TConsort& consort) {
  consort_ = &consort;
  readout_ = std::make_unique<PitchReadout>(consort);
  consort.OnChecked([this] { Checked(); });
  Schedule();
}

QString CellInspector::CurrentReadout() {
  if (!readout_) return {};
  return Joined(readout_->Lines(grid_.Col(), grid_.Row()), " ; ");
}

QString CellInspector::CellTooltip(int col, int row) {
  if (!readout_) return {};
  std::vector<std::string> lines = readout_->Lines(col, row);
  if (const std::string* fault = marks_.At(col, row)) {
    // The read-out of a cell corrected since says what it is now; the mark stays until the check.
    if (lines.size() == 1 && lines.front().find(" : faute, ") != std::string::npos) lines.clear();
    lines.insert(lines.begin(), "Faute : " + *fault);
  }
  return Joined(lines, "\n");
}

QVariant CellInspector::Decorate(int col, int row, int role) {
  if (role == Qt::BackgroundRole) return marks_.At(col, row) ? QVariant(FaultTint) : QVariant();
  // Underlined too, which shows on the selected cell, drawn in the selection's colour.
  if (role == Qt::FontRole && marks_.At(col, row)) {
    QFont underlined = grid_.font();
    underlined.setUnderline(true);
    return underlined;
  }
  if (role == Qt::ToolTipRole) return CellTooltip(col, row);
  return {};
}

void CellInspector::TextsChanged(int left, int top, int right, int bottom) {
  if (!readout_) return;
  readout_->TextsChanged(left);
  if (!marks_.Empty()) {
    for (int row = std::max(top, 0); row <= bottom; ++row) {
      for (int col = left; col <= right; ++col) marks_.TextChanged(*consort_, col, row);
    }
  }
  Schedule();
}

void CellInspector::ShapeChanged() {
  if (!readout_) return;
  readout_->ShapeChanged();
  // The marks stood on cells that may have moved; the next check marks them again.
  marks_.Clear();
  Schedule();
}

void CellInspector::Checked() {
  marks_.Collect(*consort_);
  grid_.viewport()->update();
  Schedule();
}

void CellInspector::Schedule() {
  if (scheduled_) return;
  scheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    scheduled_ = false;
    emit ReadoutChanged();
  });
}

PitchReadoutLabel::PitchReadoutLabel(QMdiArea& area, QWidget* parent) : QLabel(parent), area_(area) {
  setObjectName("PitchReadout");
  setTextFormat(Qt::PlainText);
  connect(&area, &QMdiArea::subWindowActivated, this, &PitchReadoutLabel::Follow);
}

QSize PitchReadoutLabel::sizeHint() const {
  // Never so wide that the menu hints, shown on the left of the bar, lose their room.
  QSize size = QLabel::sizeHint();
  if (parentWidget()) size.setWidth(std::min(size.width(), parentWidget()->width() * 3 / 5));
  return size;
}

QSize PitchReadoutLabel::minimumSizeHint() const { return {80, QLabel::minimumSizeHint().height()}; }

void PitchReadoutLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect room = contentsRect();
  painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(text(), Qt::ElideRight, room.width()));
}

void PitchReadoutLabel::Follow(QMdiSubWindow* sub) {
  // A frame that loses the focus deactivates its window, which stays the one the commands act on.
  if (!sub) sub = area_.currentSubWindow();
  auto* window = sub ? qobject_cast<TFGrille*>(sub->widget()) : nullptr;
  CellInspector* inspector = window ? window->Inspector() : nullptr;
  if (inspector != inspector_) {
    disconnect(connection_);
    inspector_ = inspector;
    if (inspector) connection_ = connect(inspector, &CellInspector::ReadoutChanged, this, &PitchReadoutLabel::Refresh);
  }
  Refresh();
}

void PitchReadoutLabel::Refresh() {
  // The window may have closed since.
  if (inspector_ && !area_.subWindowList().isEmpty()) {
    setText(inspector_->CurrentReadout());
  } else {
    setText({});
  }
  setToolTip(text());
  updateGeometry();
}

}  // namespace sonavel
