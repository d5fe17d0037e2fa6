// Copy, cut, paste and clear on the selection of a tablature window, through the system clipboard
// as tab-separated text (one line per row), so that blocks of cells go between tablatures and to and
// from spreadsheets and text editors; the grid's context menu offers the four commands.
#pragma once
#include <QAction>
#include <QObject>
#include <functional>

#include "consort/cell_block.h"

namespace sonavel {

class TFGrille;
class DocumentHost;

class ClipboardCommands : public QObject {
  Q_OBJECT
 public:
  ClipboardCommands(TFGrille& window, DocumentHost& host);

  QAction* copyAction;
  QAction* cutAction;
  QAction* pasteAction;
  QAction* clearAction;

  void copy();
  void cut();
  void paste();
  void clear();

  // Makes a change of cells, named for the user ("Coller", "Effacer"...). By default it is applied
  // at once; a window with an undo history makes each one step of it.
  std::function<void(const CellEdit& edit, const QString& name)> Apply;
  // Applies the change to the window's tablature now, and gives the change that takes it back.
  CellEdit ApplyNow(const CellEdit& edit);

 private:
  bool Ready() const;

  TFGrille& window_;
  DocumentHost& host_;
};

}  // namespace sonavel
