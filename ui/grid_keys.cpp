#include "ui/grid_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "ui/tgridsonavel.h"

namespace sonavel {

GridKeyGate::GridKeyGate(QObject* parent, QList<QKeyCombination> keys, QWidget* toolWindow)
    : QObject(parent), keys_(std::move(keys)), toolWindow_(toolWindow) {}

bool GridKeyGate::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ShortcutOverride) return false;
  // The question is asked of the focused control first, then of its parents: only the control's
  // answer counts, the parents keep their own.
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget != QApplication::focusWidget()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (auto* grid = qobject_cast<TGridSonavel*>(widget); grid && grid->TakesEveryKey()) {
    // During playback a key stops it and does nothing else: no shortcut either.
    key->accept();
    return true;
  }
  if (!keys_.contains(key->keyCombination())) return false;
  if (qobject_cast<TGridSonavel*>(widget) || (toolWindow_ && widget->window() == toolWindow_)) {
    // Not taken by the control: the shortcut gets the key.
    key->ignore();
    return true;
  }
  // Taken by the control: it receives the key as typed, and no shortcut runs.
  key->accept();
  return true;
}

}  // namespace sonavel
