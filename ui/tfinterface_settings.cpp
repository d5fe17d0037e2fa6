// The settings kept from one run to the next (read once at start, written at exit and when the MIDI
// settings dialog changes them) and the registration of the tablature file type with the desktop.
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QStatusBar>

#include "midi/devices/alsa_backend.h"
#include "midi/tmidi.h"
#include "settings/file_type.h"
#include "ui/midi_settings_dialog.h"
#include "ui/pitch_readout.h"
#include "ui/save_rules.h"
#include "ui/tbarredoutils.h"
#include "ui/tfinterface.h"
#include "ui/window_placement.h"

namespace sonavel {
namespace {

// A place and size that keep the window, its frame included, on a screen (a screen may have gone
// since the last run).
QRect OnScreen(QRect place, const QMargins& frame) {
  const QScreen* screen = QGuiApplication::screenAt(place.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return place;
  place.setWidth(std::max(place.width(), 200));
  place.setHeight(std::max(place.height(), 120));
  return FitWithFrame(place, screen->availableGeometry(), frame);
}

}  // namespace

void TFInterface::ReadSettings(const IniFile& ini, const std::string& iniPath, const std::string& programPath) {
  settingsPath_ = iniPath;
  programPath_ = programPath;
  settingsFile_ = ini;

  SonavelSettings defaults;
  defaults.LastFolder = QDir::homePath().toStdString();
  defaults.Width = width();
  defaults.Height = height();
  const SonavelSettings settings = sonavel::ReadSettings(settingsFile_, defaults);
  settings_ = settings;

  // The open dialog starts in the folder of the last tablature opened.
  openFolder_ = QString::fromStdString(settings.LastFolder);
  instrumentEdit_->SetValeur(settings.Instrument);
  importEnabled_ = settings.ImportEnabled;
  const QRect place = OnScreen(QRect(settings.Left, settings.Top, settings.Width, settings.Height), WindowFrame(*this));
  move(place.topLeft());
  resize(place.size());

  // The very first start registers the file type once, unless the installed package has done so
  // for every user.
  if (!settings.Installed) {
    actions_.fileType->setChecked(false);
    const bool registered = SystemRegistersFileType(programPath_);
    if (registered) actions_.fileType->setChecked(true);
    if (registered || toggleFileType()) {
      settingsFile_.Set("Options", "installées", "1");
      if (const Outcome saved = SaveIniFile(settingsFile_, settingsPath_); !saved.Ok())
        prompts_.Message(Text(saved.Failure()));
    }
  }
  actions_.editToolbar->setChecked(settings.Toolbar);
  actions_.fileType->setChecked(settings.SnvExtension);
  actions_.pitchView->setChecked(settings.PitchView);
  ShowPitchViews(settings.PitchView);
}

bool TFInterface::WriteSettings() {
  if (settingsPath_.empty()) return true;
  SonavelSettings settings = settings_;
  // The folder of the last tablature opened, with its separator; kept as it was when none was.
  const std::string opened = openFileName_.toStdString();
  settings.LastFolder = opened.empty() ? std::string() : FolderPart(QDir::fromNativeSeparators(openFileName_)
                                                                         .toStdString());
  settings.Instrument = instrumentEdit_->Valeur();
  settings.ImportEnabled = importEnabled_;
  const QRect place = isMaximized() || isMinimized() ? normalGeometry() : QRect(pos(), size());
  settings.Top = place.top();
  settings.Left = place.left();
  settings.Height = place.height();
  settings.Width = place.width();
  settings.Toolbar = actions_.editToolbar->isChecked();
  settings.SnvExtension = actions_.fileType->isChecked();
  settings.PitchView = actions_.pitchView->isChecked();
  sonavel::WriteSettings(settingsFile_, settings);
  const Outcome saved = SaveIniFile(settingsFile_, settingsPath_);
  if (saved.Ok()) return true;
  // The program still ends: the user has asked to quit, and the tablatures are saved or given up.
  prompts_.Message(Text(saved.Failure()));
  return false;
}

void TFInterface::finishClosing() {
  WriteSettings();
  CloseHelp();
  editToolbar_->hide();
}

bool TFInterface::toggleFileType() {
  actions_.fileType->setChecked(!actions_.fileType->isChecked());
  return ApplyFileType(actions_.fileType->isChecked());
}

bool TFInterface::ApplyFileType(bool registered) {
  const std::string program =
      programPath_.empty() ? QCoreApplication::applicationFilePath().toStdString() : programPath_;
  FileTypePaths paths{environment_.UserDataFolder()};
  paths.ToolPath = environment_.Path;
  const Outcome done = registered ? RegisterFileType(paths, program) : UnregisterFileType(paths);
  // On failure the check mark stays as the user set it; the message says what went wrong.
  if (!done.Ok()) prompts_.Message(Text(done.Failure()));
  return done.Ok();
}

void TFInterface::midiSettings() {
  const MidiChoices current{settings_.Tuning,   settings_.MpeRange,   settings_.MtsDevice,
                            settings_.Diapason, settings_.MidiOutput, settings_.SoundFont};
  MidiSettingsDialog dialog(current, ListAlsaPorts(), prompts_, dialogs_, this);
  if (const std::optional<MidiChoices> chosen = dialog.Run()) ApplyMidiSettings(*chosen);
}

void TFInterface::ApplyMidiSettings(const MidiChoices& chosen) {
  const TuningSetup tuning = TuningSetupOf(chosen.Tuning, chosen.MpeRange, chosen.MtsDevice, chosen.Diapason);
  if (!(tuning == midi_.Tuning())) {
    // A piece playing would go on with the old method's channels and keys: it stops first.
    stop();
    midi_.ChangeTuning(tuning);
  }
  settings_.Tuning = chosen.Tuning;
  settings_.MpeRange = chosen.MpeRange;
  settings_.MtsDevice = chosen.MtsDevice;
  settings_.Diapason = chosen.Diapason;
  settings_.MidiOutput = chosen.MidiOutput;
  settings_.SoundFont = chosen.SoundFont;
  // The read-out's frequencies follow the diapason now, not at the next move of the cursor.
  if (auto* readout = statusBar()->findChild<PitchReadoutLabel*>()) readout->Follow(mdiArea_->currentSubWindow());
  // Kept at once, as a desktop program's settings dialog does: a session that ends badly keeps them.
  WriteSettings();
}

}  // namespace sonavel
