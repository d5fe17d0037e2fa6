// Where windows go: tablature windows inside the frame's visible workspace, cascaded one below and
// right of the other; the tiling that gives each window the whole width; the main window within the
// screen's free area, its frame and status bar included.
#pragma once
#include <QMargins>
#include <QList>
#include <QRect>

class QMdiArea;
class QMdiSubWindow;
class QWidget;

namespace sonavel {

// The place of the n-th window (0 and up) of this size: cascade steps from the top-left corner,
// starting again at the corner before a window would leave the workspace.
QRect CascadePlace(const QSize& workspace, QSize size, int index);

// Moves and shrinks the window as little as needed for it to lie wholly in the visible workspace.
void KeepInside(QMdiSubWindow& sub);

// Full-width strips one above the other, in the frame's window order, while each strip can show its
// window whole; else rows of tiles, as few columns as that takes. Minimised windows stay.
void TileHorizontally(QMdiArea& area);
// How many columns of tiles that tiling takes for count windows of at least `least` in room.
int TileColumns(const QSize& room, const QSize& least, int count);
// Every open window a cascade step below and right of the one before, as large as the workspace
// leaves room for, wholly inside it.
void CascadeWindows(QMdiArea& area);
// The minimised windows in rows at the bottom of the workspace.
void ArrangeIcons(QMdiArea& area);
// Minimises the windows in the order given (a maximised one included), then arranges them.
void MinimizeAll(QMdiArea& area, const QList<QMdiSubWindow*>& lastFirst);

// The largest part of `place` that fits in `area` once the window's frame (title bar, borders)
// around it is counted.
QRect FitWithFrame(QRect place, const QRect& area, const QMargins& frame);

// The frame that the window manager puts around the window: measured once the window is shown,
// else a usual title bar and borders.
QMargins WindowFrame(const QWidget& window);

}  // namespace sonavel
