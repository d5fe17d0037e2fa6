// Where the grid's keys act. The editing shortcuts (adding, inserting and deleting columns and
// voices, note+ and note-, sharps, flats, commas, filling the empty cells) and Space (play) belong to
// a tablature's grid when it has the focus and no cell is being edited, and to the edit toolbar,
// whose buttons act on that grid. Anywhere else (the measure line, a number field, a dialog, an open
// cell editor) a key does what it does in any text field: Ctrl+A selects all, Shift+T types "T".
#pragma once
#include <QKeyCombination>
#include <QList>
#include <QObject>

class QWidget;

namespace sonavel {

class GridKeyGate : public QObject {
 public:
  // keys: the shortcuts of the main window that belong to the grid; toolWindow: the edit toolbar.
  GridKeyGate(QObject* parent, QList<QKeyCombination> keys, QWidget* toolWindow);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QList<QKeyCombination> keys_;
  QWidget* toolWindow_;
};

}  // namespace sonavel
