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

#include "consort/playback_timer.h"
#include "consort/playback.h"
#include "consort/prompts.h"
#include "ui/file_dialogs.h"
#include "ui/qt_playback_timer.h"
#include "ui/settings/settings.h"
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
  QAction* Action(const char* name) const;

  void MAJMenu();
  void FormActivate();

  // File menu
  void Nouveau1Click();
  // Opens with the dialog (fromMenu) or the open dialog's current file name.
  void Ouvrir1Click(bool fromMenu = true);
  // Save and save as of a window (the active one when none is given); true when the tablature is
  // saved at the end.
  bool Enregistrer1Click(TFGrille* target = nullptr);
  bool Enregistrersous1Click(TFGrille* target = nullptr, bool fromItsMenu = true);
  bool SaveTablature(TFGrille& window, bool saveAs, const char* title = "Enregistrer sous");
  void Fermer1Click();
  void ToutFermer1Click();
  void Quitter1Click();
  void Apropos1Click();

  // Makes a tablature window, active, with its model.
  TFGrille* CreateTablatureWindow();
  // Puts a re-activated tablature's own tempo and instrument back on the controls.
  void RestoreTablatureSettings(TFGrille& window);

  // Transport bar
  void TrackBarTempoChange();
  void NumEditGlissChange();
  void NumEditInstrChange();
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
  void Mesure1Click();
  void voix1Click();
  void temps2Click();
  void voix2Click();
  void temps3Click();
  void voix3Click();
  void plusieurs1Click();
  void signedanslescellulesvides1Click();
  void rsoudrelescolonnes1Click();
  void vrifierlasyntaxe1Click();
  void Barredoutilsddition1Click();
  void ShowEditToolbar(bool visible);
  // A toolbar button's or a shortcut's command on the active model; nothing without one.
  void EditCell(void (*command)(TConsort&));
  void BarreDOutilsActivate();
  // tfinterface_midi.cpp
  void Enregistrer2Click();
  void Ouvrir2Click();
  // tfinterface_audio.cpp: the active tablature rendered into a WAV file.
  void Enregistrerenaudio1Click();
  // The time signature of the active window's measure line (2/2 without a "/").
  void Mesure(std::uint8_t& numerator, std::uint8_t& denominator) const;
  // tfinterface_settings.cpp: the settings file and the file type.
  // Applies the settings read from the file at iniPath, which the exit writes back.
  void ReadSettings(const IniFile& ini, const std::string& iniPath, const std::string& programPath);
  bool WriteSettings();
  void FormClose();
  bool extensionsnv1Click();
  bool ApplyFileType(bool registered);
  // tfinterface_help.cpp: the help window at a topic (0: the index), as F1 and the Help menu show it.
  void ShowHelpTopic(int topic);
  void CloseHelp();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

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
  // Commands (tfinterface_commands.cpp and its companions)
  void CreateEditCommands();
  void CreateHelp(const QString& programFolder);
  TFGrille* EditTarget() const;
  void ChangeShape(bool (TConsort::*command)());
  void ShapeChanged(TFGrille& window);
  QString openFolder_;
  QString midiFolder_;
  std::string settingsPath_;
  std::string programPath_;
  IniFile settingsFile_;
  SonavelSettings settings_;
};

}  // namespace sonavel
