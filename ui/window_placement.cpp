#include "ui/window_placement.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <algorithm>

namespace sonavel {
namespace {

// One cascade step: the height of a title bar, so that each title stays in view.
constexpr int CascadeStep = 28;

}  // namespace

QRect CascadePlace(const QSize& workspace, QSize size, int index) {
  size = size.boundedTo(workspace).expandedTo({1, 1});
  const int roomX = std::max(0, workspace.width() - size.width());
  const int roomY = std::max(0, workspace.height() - size.height());
  // As many steps as both directions have room for, then back to the corner.
  const int steps = std::max(1, std::min(roomX, roomY) / CascadeStep + 1);
  const int step = index % steps;
  return {QPoint(step * CascadeStep, step * CascadeStep), size};
}

void KeepInside(QMdiSubWindow& sub) {
  QMdiArea* area = sub.mdiArea();
  if (!area || sub.isMinimized() || sub.isMaximized()) return;
  const QSize room = area->viewport()->size();
  if (room.isEmpty()) return;
  QRect place = sub.geometry();
  place.setSize(place.size().boundedTo(room));
  place.moveLeft(std::clamp(place.left(), 0, room.width() - place.width()));
  place.moveTop(std::clamp(place.top(), 0, room.height() - place.height()));
  if (place != sub.geometry()) sub.setGeometry(place);
}

namespace {

// The windows to arrange: shown and not minimised, in the frame's window order.
QList<QMdiSubWindow*> OpenWindows(QMdiArea& area) {
  QList<QMdiSubWindow*> windows;
  for (QMdiSubWindow* sub : area.subWindowList(QMdiArea::StackingOrder)) {
    if (sub->isVisible() && !sub->isMinimized()) windows.push_back(sub);
  }
  return windows;
}

// The least size every window can take without cutting what it shows.
QSize LeastSize(const QList<QMdiSubWindow*>& windows) {
  QSize least(1, 1);
  for (QMdiSubWindow* sub : windows) least = least.expandedTo(sub->minimumSizeHint()).expandedTo(sub->minimumSize());
  return least;
}

}  // namespace

int TileColumns(const QSize& room, const QSize& least, int count) {
  // Full-width strips while they are tall enough; else as few columns as give tiles of that size.
  for (int columns = 1; columns < count; ++columns) {
    const int rows = (count + columns - 1) / columns;
    if (room.height() / rows >= least.height() && room.width() / columns >= least.width()) return columns;
  }
  return std::max(count, 1);
}

void TileHorizontally(QMdiArea& area) {
  const QList<QMdiSubWindow*> windows = OpenWindows(area);
  if (windows.isEmpty()) return;
  for (QMdiSubWindow* sub : windows) {
    if (sub->isMaximized()) sub->showNormal();
  }
  const QSize room = area.viewport()->size();
  const int count = static_cast<int>(windows.size());
  const int columns = TileColumns(room, LeastSize(windows), count);
  const int rows = (count + columns - 1) / columns;
  for (int i = 0; i < count; ++i) {
    const int row = i / columns;
    // The last row shares the width among the windows it holds.
    const int inRow = row == rows - 1 ? count - row * columns : columns;
    const int col = i % columns;
    const int left = room.width() * col / inRow;
    const int right = room.width() * (col + 1) / inRow;
    const int top = room.height() * row / rows;
    const int bottom = room.height() * (row + 1) / rows;
    windows[i]->setGeometry(left, top, right - left, bottom - top);
    KeepInside(*windows[i]);
  }
}

void CascadeWindows(QMdiArea& area) {
  const QList<QMdiSubWindow*> windows = OpenWindows(area);
  if (windows.isEmpty()) return;
  const QSize room = area.viewport()->size();
  const int count = static_cast<int>(windows.size());
  // As large as the steps leave room for, never less than two thirds of the workspace: each title
  // bar a step below the one before, every window wholly inside.
  QSize size(room.width() - (count - 1) * CascadeStep, room.height() - (count - 1) * CascadeStep);
  size = size.expandedTo(room * 2 / 3).expandedTo(LeastSize(windows)).boundedTo(room);
  for (int i = 0; i < count; ++i) {
    if (windows[i]->isMaximized()) windows[i]->showNormal();
    windows[i]->setGeometry(CascadePlace(room, size, i));
    windows[i]->raise();
    KeepInside(*windows[i]);
  }
}

void ArrangeIcons(QMdiArea& area) {
  // Minimised windows in rows from the bottom of the workspace, each wholly inside it.
  const QSize room = area.viewport()->size();
  int x = 0;
  int y = room.height();
  int rowHeight = 0;
  for (QMdiSubWindow* sub : area.subWindowList()) {
    if (!sub->isMinimized()) continue;
    const QSize icon = sub->size();
    if (x > 0 && x + icon.width() > room.width()) {
      x = 0;
      y -= rowHeight;
      rowHeight = 0;
    }
    if (rowHeight == 0) rowHeight = icon.height();
    sub->move(x, std::max(0, y - icon.height()));
    x += icon.width();
  }
}

void MinimizeAll(QMdiArea& area, const QList<QMdiSubWindow*>& lastFirst) {
  // A maximised window is put back first: the frame would otherwise keep it filling the workspace.
  for (QMdiSubWindow* sub : lastFirst) {
    if (sub->isMaximized()) sub->showNormal();
  }
  for (QMdiSubWindow* sub : lastFirst) sub->showMinimized();
  ArrangeIcons(area);
}

QRect FitWithFrame(QRect place, const QRect& area, const QMargins& frame) {
  if (area.isEmpty()) return place;
  const QRect inner = area.marginsRemoved(frame);
  place.setWidth(std::clamp(place.width(), 1, std::max(1, inner.width())));
  place.setHeight(std::clamp(place.height(), 1, std::max(1, inner.height())));
  place.moveLeft(std::clamp(place.left(), inner.left(), inner.right() + 1 - place.width()));
  place.moveTop(std::clamp(place.top(), inner.top(), inner.bottom() + 1 - place.height()));
  return place;
}

QMargins WindowFrame(const QWidget& window) {
  const QRect outer = window.frameGeometry();
  const QRect inner = window.geometry();
  if (window.isVisible() && outer != inner) {
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
  }
  // Not yet framed: a title bar and thin borders, as most window managers draw them.
  return {4, 32, 4, 4};
}

}  // namespace sonavel
