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
  editToolbar_ = new TBarreDOutils(this);
  importMidiDialog_ = new TDImportMIDI(this);
  CreateEditCommands();
  CreateHelp(programFolder);

  Route(actions_.importMidi, [this] { importMidi(); });
  Route(actions_.exportMidi, [this] { exportMidi(); });
  Route(actions_.renderAudio, [this] { renderAudio(); });
  Route(actions_.saveScale, [this] { saveScale(); });
  Route(actions_.exportScore, [this] { exportScore(); });
  // Qt has already moved the check mark when the item is triggered.
  disconnect(actions_.fileType, &QAction::triggered, this, nullptr);
  connect(actions_.fileType, &QAction::triggered, this,
          [this](bool checked) { RunCommand([this, checked] { ApplyFileType(checked); }); });
}

}  // namespace sonavel
