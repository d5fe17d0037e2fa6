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

void TileHorizontally(QMdiArea& area) {
  QList<QMdiSubWindow*> windows;
  for (QMdiSubWindow* sub : area.subWindowList(QMdiArea::StackingOrder)) {
    if (sub->isVisible() && !sub->isMinimized()) windows.push_back(sub);
  }
  if (windows.isEmpty()) return;
  const QSize room = area.viewport()->size();
  const int count = static_cast<int>(windows.size());
  int top = 0;
  for (int i = 0; i < count; ++i) {
    if (windows[i]->isMaximized()) windows[i]->showNormal();
    // The strips share the height; the last takes what the division leaves.
    const int height = i == count - 1 ? room.height() - top : room.height() / count;
    windows[i]->setGeometry(0, top, room.width(), std::max(height, windows[i]->minimumSizeHint().height()));
    top += height;
  }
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
