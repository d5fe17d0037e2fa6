// Help requests: the Help menu's items, the MIDI import when it is off, and F1, which opens the
// topic of the highlighted menu item or of the focused control.
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>

#include "ui/help_window.h"
#include "ui/tfinterface.h"

namespace sonavel {
namespace {

// The help context of a widget: its own, or the nearest of its parents'.
int HelpContextOf(const QWidget* widget) {
  for (; widget; widget = widget->parentWidget()) {
    const int context = widget->property("helpContext").toInt();
    if (context > 0) return context;
  }
  return 0;
}

// The help context of a menu's highlighted item; an item without one takes its menu's.
int HelpContextOf(const QMenu* menu) {
  if (const QAction* item = menu->activeAction()) {
    const int context = item->property("helpContext").toInt();
    if (context > 0) return context;
  }
  const int context = menu->menuAction()->property("helpContext").toInt();
  if (context > 0) return context;
  return HelpContextOf(static_cast<const QWidget*>(menu));
}

class HelpKeyFilter : public QObject {
 public:
  HelpKeyFilter(TFInterface& main) : QObject(&main), main_(main) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1) return false;
    if (static_cast<QKeyEvent*>(event)->modifiers() != Qt::NoModifier) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    int topic = 0;
    if (const auto* menu = qobject_cast<QMenu*>(widget)) {
      topic = HelpContextOf(menu);
      // The menu closes, as when an item is chosen.
      while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    } else {
      QWidget* focus = QApplication::focusWidget();
      topic = HelpContextOf(focus ? focus : widget);
    }
    main_.ShowHelpTopic(topic > 0 ? topic : 1000);
    return true;
  }

 private:
  TFInterface& main_;
};

}  // namespace

void TFInterface::CreateHelp(const QString& programFolder) {
  helpWindow_ = new THelpWindow(HelpFolder(programFolder), this);
  qApp->installEventFilter(new HelpKeyFilter(*this));
}


void TFInterface::ShowHelpTopic(int topic) {
  // A modal dialog blocks every other window: help asked for from one is modal too, so that it can
  // be read, and closing it goes back to the dialog.
  QWidget* modal = QApplication::activeModalWidget();
  const Qt::WindowModality wanted = modal && modal != helpWindow_ ? Qt::ApplicationModal : Qt::NonModal;
  if (helpWindow_->windowModality() != wanted && modal != helpWindow_) {
    helpWindow_->hide();
    helpWindow_->setWindowModality(wanted);
  }
  helpWindow_->ShowTopic(topic);
}

void TFInterface::CloseHelp() { helpWindow_->close(); }

}  // namespace sonavel
