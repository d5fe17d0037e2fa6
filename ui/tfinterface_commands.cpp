// The commands that come on top of the main window's own: the edit toolbar and shortcuts, the Edit,
// MIDI and Options menus, help, and the settings.
#include <QDir>

#include "ui/help_window.h"
#include "ui/tbarredoutils.h"
#include "ui/tfinterface.h"
#include "ui/timportmidi.h"

namespace sonavel {

void TFInterface::CreateCommands(const QString& programFolder) {
  openFolder_ = QDir::homePath();
  BarreDOutils = new TBarreDOutils(this);
  DImportMIDI = new TDImportMIDI(this);
  CreateEditCommands();
  CreateHelp(programFolder);

  auto connectItem = [this](const char* name, std::function<void()> command) {
    QAction* action = Action(name);
    disconnect(action, &QAction::triggered, this, nullptr);
    connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
  };
  connectItem("Ouvrir2", [this] { Ouvrir2Click(); });
  connectItem("Enregistrer2", [this] { Enregistrer2Click(); });
  connectItem("Enregistrerenaudio1", [this] { Enregistrerenaudio1Click(); });
  connectItem("Enregistrerlagamme1", [this] { Enregistrerlagamme1Click(); });
  // Qt has already moved the check mark when the item is triggered.
  QAction* extension = Action("extensionsnv1");
  disconnect(extension, &QAction::triggered, this, nullptr);
  connect(extension, &QAction::triggered, this,
          [this](bool checked) { RunCommand([this, checked] { ApplyFileType(checked); }); });
}

}  // namespace sonavel
