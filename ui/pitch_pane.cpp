#include "ui/pitch_pane.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>

#include "ui/tgridsonavel.h"

namespace sonavel {

PitchPane::PitchPane(TGridSonavel& grid, std::function<PitchOptions()> options, QWidget* parent)
    : QWidget(parent), grid_(grid), options_(std::move(options)) {
  setObjectName("PitchPane");
  pitchView = new PitchView(this);
  // The lattice goes beside the grid and the pane, placed by the window, so that the pane is as wide
  // as the grid and shows every column the grid shows; it is shown and hidden with the pane.
  latticeView = new LatticeView(parent);
  // Narrower than its labels it would cut them; wider is the user's choice (a splitter).
  latticeView->setMinimumWidth(140);
  latticeView->hide();
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(pitchView, 1);
  // The pane shares the window's height with the grid; below this it would show no more than lines.
  setMinimumHeight(80);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

  rebuildTimer_.setSingleShot(true);
  rebuildTimer_.setInterval(150);
  connect(&rebuildTimer_, &QTimer::timeout, this, &PitchPane::Rebuild);

  QAbstractItemModel* model = grid_.model();
  connect(model, &QAbstractItemModel::dataChanged, this, &PitchPane::RebuildSoon);
  connect(model, &QAbstractItemModel::modelReset, this, &PitchPane::RebuildSoon);
  connect(model, &QAbstractItemModel::layoutChanged, this, &PitchPane::RebuildSoon);
  connect(model, &QAbstractItemModel::rowsInserted, this, &PitchPane::RebuildSoon);
  connect(model, &QAbstractItemModel::rowsRemoved, this, &PitchPane::RebuildSoon);
  connect(model, &QAbstractItemModel::columnsInserted, this, &PitchPane::RebuildSoon);
  connect(model, &QAbstractItemModel::columnsRemoved, this, &PitchPane::RebuildSoon);
  connect(grid_.horizontalScrollBar(), &QScrollBar::valueChanged, this,
          [this] { pitchView->SetScroll(grid_.horizontalHeader()->offset()); });
  connect(grid_.horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int column, int, int width) { pitchView->SetColumnWidth(column, width); });
  connect(grid_.verticalHeader(), &QHeaderView::geometriesChanged, this, &PitchPane::Align);
  connect(&grid_, &TGridSonavel::CurrentCellChanged, this, &PitchPane::FollowCurrentColumn);
  connect(pitchView, &PitchView::CellClicked, this, [this](int voice, int column) { grid_.SetCursor(column, voice); });
}

void PitchPane::RebuildSoon() {
  if (isVisible()) rebuildTimer_.start();
}

void PitchPane::Rebuild() {
  rebuildTimer_.stop();
  // A hidden pane is rebuilt when it is shown.
  if (!isVisible()) return;
  pitchView->SetPicture(BuildPitchPicture(grid_, options_ ? options_() : PitchOptions{}));
  allPoints_ = AllPoints(pitchView->Picture());
  std::vector<int> widths(static_cast<std::size_t>(grid_.ColCount()));
  for (int c = 0; c < grid_.ColCount(); ++c) widths[static_cast<std::size_t>(c)] = grid_.columnWidth(c);
  pitchView->SetColumnWidths(widths);
  pitchView->SetScroll(grid_.horizontalHeader()->offset());
  Align();
  FollowCurrentColumn();
  UpdateLattice();
}

void PitchPane::Align() {
  // The plot starts where the grid's first column does: right of the mute list and the row labels.
  const QPoint grid = grid_.viewport()->mapTo(window(), QPoint(0, 0));
  const QPoint view = pitchView->mapTo(window(), QPoint(0, 0));
  pitchView->SetPlotLeft(std::max(grid.x() - view.x(), 0));
}

void PitchPane::FollowCurrentColumn() {
  pitchView->SetHighlightedColumn(grid_.Col());
  UpdateLattice();
}

void PitchPane::UpdateLattice() {
  const int column = grid_.Col();
  latticeView->SetPoints(allPoints_, SoundingPoints(pitchView->Picture(), std::max(column, 0)), column);
}

void PitchPane::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  latticeView->show();
  Rebuild();
}

void PitchPane::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  latticeView->hide();
}

void PitchPane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Align();
}

}  // namespace sonavel
