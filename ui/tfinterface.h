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
#include <functional>
#include <memory>

#include "consort/playback_timer.h"
#include "notation/prompts.h"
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

class TFInterface : public QMainWindow, public PlaybackHost {
  Q_OBJECT
 public:
  static constexpr int TempoMax = 200;

  // The program's folder holds GPL.txt.
  TFInterface(TMidi& midi, Prompts& prompts, FileDialogs& dialogs, const QString& programFolder,
              QWidget* parent = nullptr);
  ~TFInterface() override;

  TMidi& Midi() { return midi_; }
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
  FileDialogs& dialogs_;
  QString openFileName_;
  QStringList arguments_;
  QMenu* windowMenu_ = nullptr;
  QMenu* editMenu_ = nullptr;
  QList<QAction*> windowEntries_;
  TFGrille* lastActivated_ = nullptr;
  QButtonGroup* transportGroup_ = nullptr;
  TempoBar* tempoBar_ = nullptr;
};

}  // namespace sonavel
