#include "ui/mute_list_link.h"

#include <QEvent>
#include <algorithm>
#include <QHeaderView>
#include <QListWidget>
#include <QScrollBar>

#include "ui/tgridsonavel.h"

namespace sonavel {
namespace {

// Puts the list's entries at the height of their rows whenever the grid's rows move: scrolled, or
// (at the end of the grid, where the last row is aligned with the bottom) resized.
class RowFollower : public QObject {
 public:
  RowFollower(QListWidget& list, TGridSonavel& grid, QWidget& gap)
      : QObject(&list), list_(list), grid_(grid), gap_(gap) {}
  // The list's content lies one row lower than the grid's (the column label stands beside row 0),
  // so that entry i is beside row i + 1 when both are scrolled by the same pixels.
  void Follow() { list_.verticalScrollBar()->setValue(grid_.verticalHeader()->offset()); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Resize && event->type() != QEvent::LayoutRequest) return false;
    // Under the list, the room that the grid's frame and horizontal scroll bar (when shown) take
    // under its rows: the list ends where the rows do.
    if (watched == grid_.viewport()) gap_.setFixedHeight(std::max(0, grid_.height() - grid_.viewport()->geometry().bottom() - 1));
    Follow();
    return false;
  }

 private:
  QListWidget& list_;
  TGridSonavel& grid_;
  QWidget& gap_;
};

}  // namespace

void LinkMuteListToRows(QListWidget& list, TGridSonavel& grid, QWidget& bottomGap) {
  const int rowHeight = grid.DefaultRowHeight();
  list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list.verticalScrollBar()->setSingleStep(rowHeight);
  list.setUniformItemSizes(true);
  list.setSpacing(0);
  bottomGap.setFixedHeight(grid.horizontalScrollBar()->sizeHint().height() + 2 * grid.frameWidth());
  auto* follower = new RowFollower(list, grid, bottomGap);
  grid.viewport()->installEventFilter(follower);
  list.viewport()->installEventFilter(follower);
  QScrollBar* rows = grid.verticalScrollBar();
  QScrollBar* entries = list.verticalScrollBar();
  QObject::connect(rows, &QScrollBar::valueChanged, follower, &RowFollower::Follow);
  QObject::connect(rows, &QScrollBar::rangeChanged, follower, &RowFollower::Follow);
  QObject::connect(entries, &QScrollBar::rangeChanged, follower, &RowFollower::Follow);
  // The wheel over the list scrolls the grid by whole rows; the grid then places the list.
  QObject::connect(entries, &QScrollBar::valueChanged, follower, [follower, rows, &grid, rowHeight](int pixels) {
    if (pixels == grid.verticalHeader()->offset()) return;
    rows->setValue((pixels + rowHeight / 2) / rowHeight);
    follower->Follow();
  });
}

}  // namespace sonavel
