// TFInterface: the main window. A multiple-document frame holding the tablature windows, with the
// menus, the transport bar, the reading gauge and the status bar; it routes every command to the
// active tablature window and its model.
#pragma once
#include <QButtonGroup>
#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QSlider>
#include <QToolButton>
#include <cstdint>
#include <functional>
#include <memory>

#include "consort/playback.h"
#include "consort/playback_timer.h"
#include "consort/prompts.h"
#include "settings/settings.h"
#include "ui/file_dialogs.h"
#include "ui/qt_playback_timer.h"
#include "ui/tnumedit.h"

namespace sonavel {

class TMidi;
class TConsort;
class TFGrille;
class TDVxCol;
class TFAPropos;
class TempoBar;
class TBarreDOutils;
class TDImportMIDI;
class THelpWindow;
class TGridSonavel;

// Ends the typing in an open cell of grid, keeping what was typed (tfinterface_edit.cpp).
void CommitCellEditor(TGridSonavel& grid);

class TFInterface : public QMainWindow, public PlaybackHost {
  Q_OBJECT
 public:
  static constexpr int TempoMax = 200;

  // The program's folder holds GPL.txt.
  TFInterface(TMidi& midi, Prompts& prompts, FileDialogs& dialogs, const QString& programFolder,
              QWidget* parent = nullptr);
  ~TFInterface() override;

  TMidi& Midi() { return midi_; }
  // The glissando speed control's step, in cents: one value for the whole program, handed to each
  // tablature's playback.
  double GlissStep() const { return glissStep_; }
  Prompts& UserPrompts() { return prompts_; }

  // The command line's arguments after the program's name; the first is opened at the first activation.
  void SetArguments(const QStringList& arguments) { arguments_ = arguments; }
  // The open dialog's current file name (new windows are named after it).
  QString OpenDialogFileName() const { return openFileName_; }
  void SetOpenDialogFileName(const QString& path) { openFileName_ = path; }

  TFGrille* ActiveTablatureWindow() const;
  TConsort* ActiveConsort() const;
  // The tablature windows, index 0 the most recently active.
  QList<TFGrille*> TablatureWindows() const;

  void updateMenus();
  void FormActivate();

  // File menu
  void newTablature();
  // Opens with the dialog (fromMenu) or the open dialog's current file name.
  void openTablature(bool fromMenu = true);
  // Save and save as of a window (the active one when none is given); true when the tablature is
  // saved at the end.
  bool save(TFGrille* target = nullptr);
  bool saveAs(TFGrille* target = nullptr, bool fromItsMenu = true);
  bool SaveTablature(TFGrille& window, bool saveAs, const char* title = "Enregistrer sous");
  void closeTablature();
  void closeAllTablatures();
  void quit();
  void about();

  // Makes a tablature window, active, with its model.
  TFGrille* CreateTablatureWindow();
  // Puts a re-activated tablature's own tempo and instrument back on the controls.
  void RestoreTablatureSettings(TFGrille& window);

  // Transport bar
  void TrackBarTempoChange();
  void NumEditGlissChange();
  void NumEditInstrChange();
  // The General MIDI name of the instrument control's number, beside it.
  void ShowInstrumentName();
  void BoutonPiClick();
  void SpeedButtonJoueClick();
  void SpeedButtonStopClick();
  void SpeedButtonDebutClick();
  void SpeedButtonPrecClick();
  void SpeedButtonSuivClick();
  void Timer1Timer();

  // PlaybackHost
  void PaintPending() override;
  void ReleasePlayButton() override;

  // The width of the red reading bar in the gauge.
  void SetProgressWidth(int width);

  // Runs a command; an error it raises is shown with its text and the program goes on.
  void RunCommand(const std::function<void()>& command);

  QMdiArea* MdiArea;
  QFrame* jauge;
  QWidget* Pavancement;
  QWidget* PCommande;
  QtPlaybackTimer Timer1;
  QToolButton* SpeedButtonInvisible;
  QToolButton* SpeedButtonJoue;
  QToolButton* SpeedButtonStop;
  QToolButton* SpeedButtonDebut;
  QToolButton* SpeedButtonPrec;
  QToolButton* SpeedButtonSuiv;
  QToolButton* BoutonPi;
  TNumEdit* NumEditGliss;
  TNumEdit* NumEditInstr;
  QSlider* TrackBarTempo;
  QLabel* Label1;
  TDVxCol* DVxCol;
  TFAPropos* FAPropos;
  bool FirstActivation = false;

  // Edit toolbar, Edit, MIDI, Options and Help menus, settings (tfinterface_commands.cpp and the
  // files named in each group).
  void CreateCommands(const QString& programFolder);
  TBarreDOutils* BarreDOutils = nullptr;
  TDImportMIDI* DImportMIDI = nullptr;
  THelpWindow* HelpWindow = nullptr;
  // The "importation" setting: whether the MIDI import runs.
  bool ImportEnabled = false;
  // tfinterface_edit.cpp
  void addColumn();
  void addVoice();
  void insertColumn();
  void insertVoice();
  void deleteColumn();
  void deleteVoice();
  void addSeveral();
  void fillEmptyCells();
  void resolveColumns();
  void checkSyntax();
  void toggleEditToolbar();
  void ShowEditToolbar(bool visible);
  // A toolbar button's or a shortcut's command on the active model; nothing without one.
  void EditCell(void (*command)(TConsort&));
  void BarreDOutilsActivate();
  // tfinterface_midi.cpp
  void exportMidi();
  void importMidi();
  // tfinterface_audio.cpp: the active tablature rendered into a WAV file.
  void renderAudio();
  // tfinterface_scale.cpp: the scale of the active tablature as a Scala file.
  void saveScale();
  // The time signature of the active window's measure line (2/2 without a "/").
  void Mesure(std::uint8_t& numerator, std::uint8_t& denominator) const;
  // tfinterface_settings.cpp: the settings file and the file type.
  // Applies the settings read from the file at iniPath, which the exit writes back.
  void ReadSettings(const IniFile& ini, const std::string& iniPath, const std::string& programPath);
  bool WriteSettings();
  void FormClose();
  bool toggleFileType();
  bool ApplyFileType(bool registered);
  // tfinterface_help.cpp: the help window at a topic (0: the index), as F1 and the Help menu show it.
  void ShowHelpTopic(int topic);
  void CloseHelp();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // Brings the window, frame and status bar included, within the screen's free area.
  void KeepOnScreen();

 private:
  void CreateMenus();
  void CreateTransportBar();
  void UpdateWindowMenu();
  void WindowActivated(QMdiSubWindow* sub);
  void OpenFile(const QString& path);
  void ShowHelp(int topic);

  TMidi& midi_;
  Prompts& prompts_;
  double glissStep_ = DefaultGlissStep;
  FileDialogs& dialogs_;
  QString openFileName_;
  QStringList arguments_;
  QMenu* windowMenu_ = nullptr;
  QMenu* editMenu_ = nullptr;
  QList<QAction*> windowEntries_;
  TFGrille* lastActivated_ = nullptr;
  QButtonGroup* transportGroup_ = nullptr;
  TempoBar* tempoBar_ = nullptr;
  QLabel* instrumentName_ = nullptr;
  // Commands (tfinterface_commands.cpp and its companions)
  void CreateEditCommands();
  void CreateHelp(const QString& programFolder);
  TFGrille* EditTarget() const;
  void ChangeShape(bool (TConsort::*command)());
  void ShapeChanged(TFGrille& window);
  // The menu items that commands reach after the menus are made (their objectName is the item's
  // identifier, for tests and the help).
  struct MenuActions {
    QAction* addColumn = nullptr;
    QAction* addVoice = nullptr;
    QAction* insertColumn = nullptr;
    QAction* insertVoice = nullptr;
    QAction* deleteColumn = nullptr;
    QAction* deleteVoice = nullptr;
    QAction* addSeveral = nullptr;
    QAction* fillEmptyCells = nullptr;
    QAction* resolveColumns = nullptr;
    QAction* checkSyntax = nullptr;
    QAction* importMidi = nullptr;
    QAction* exportMidi = nullptr;
    QAction* renderAudio = nullptr;
    QAction* saveScale = nullptr;
    QAction* editToolbar = nullptr;
    QAction* fileType = nullptr;
  } actions_;
  // The items that work on an open tablature: disabled while there is none.
  QList<QAction*> documentActions_;
  // Runs command, through RunCommand, whenever the action is triggered (in place of what it ran).
  void Route(QAction* action, std::function<void()> command);
  QString openFolder_;
  QString midiFolder_;
  std::string settingsPath_;
  std::string programPath_;
  IniFile settingsFile_;
  SonavelSettings settings_;
};

}  // namespace sonavel
