// TFInterface: the main window. A multiple-document frame holding the tablature windows, with the
// menus, the transport bar, the reading gauge and the status bar; it routes every command to the
// active tablature window, which owns its tablature.
#pragma once
#include <QButtonGroup>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QSlider>
#include <QToolButton>
#include <QUndoGroup>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "consort/playback.h"
#include "consort/playback_timer.h"
#include "consort/prompts.h"
#include "settings/environment.h"
#include "settings/settings.h"
#include "tabfile/chaine_source.h"
#include "ui/document_host.h"
#include "ui/file_dialogs.h"
#include "ui/qt_playback_timer.h"
#include "ui/tnumedit.h"
#include "ui/undo_commands.h"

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
struct MidiChoices;

class TFInterface : public QMainWindow, private DocumentHost {
  Q_OBJECT
 public:
  static constexpr int TempoMax = 200;

  // The program's folder holds GPL.txt. environment: what the program read of its own (the desktop
  // data folder, the soundfont, the measurements' cache).
  TFInterface(TMidi& midi, Prompts& prompts, FileDialogs& dialogs, const QString& programFolder,
              Environment environment = {}, QWidget* parent = nullptr);
  ~TFInterface() override;

  // The glissando speed control's step, in cents: one value for the whole program, handed to each
  // tablature's playback.
  double GlissStep() const { return glissStep_; }

  // The command line's arguments after the program's name; the first is opened at the first showing.
  void SetArguments(const QStringList& arguments) { arguments_ = arguments; }
  // The open dialog's current file name (new windows are named after it).
  void SetOpenDialogFileName(const QString& path) { openFileName_ = path; }
  // What the audio renderings render with: by default the embedded synthesizer into a WAV file.
  using RendererMaker = std::function<std::unique_ptr<OfflineFileSynth>(const std::string& path)>;
  void SetRendererMaker(RendererMaker maker) { rendererMaker_ = std::move(maker); }
  // Applies the settings read from the file at iniPath, which the exit writes back.
  void ReadSettings(const IniFile& ini, const std::string& iniPath, const std::string& programPath);

  TFGrille* ActiveTablatureWindow() const;
  // The tablature windows, index 0 the most recently active.
  QList<TFGrille*> TablatureWindows() const;
  // The pitch pane under every tablature window's grid (menu Fenêtres, "hauteurs exactes").
  bool PitchViewShown() const;
  void ShowPitchViews(bool shown);

  // Runs a command; an error it raises is shown with its text and the program goes on.
  void RunCommand(const std::function<void()>& command) override;

  // Opens the command line's file, once, when the window is first shown.
  void firstShown();

  // File menu
  void newTablature();
  // Opens with the dialog (fromMenu) or the open dialog's current file name.
  void openTablature(bool fromMenu = true);
  // Save and save as of the active window; true when the tablature is saved at the end.
  bool save();
  bool saveAs();
  void closeTablature();
  void closeAllTablatures();
  void quit();

  // Edit menu and edit toolbar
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
  void tuneJust();
  // The toolbar became active: its buttons act on a voice cell.
  void editToolbarActivated();

  // MIDI menu
  void exportMidi();
  void importMidi();
  void renderAudio();
  void saveScale();
  void exportScore();
  // The time signature of the active window's measure line (2/2 without one, or without a "/").
  void Mesure(std::uint8_t& numerator, std::uint8_t& denominator) const;

  // Transport bar
  void tempoChanged();
  void togglePythagorean();
  void play();
  // Whether the keys of the piece are tuned and playback may start now; else they are being
  // measured in the background and playback starts when they are (TuningReady).
  bool PrepareTuning(TConsort& consort);
  void TuningReady();
  void StartPlaying(TConsort& consort);
  void stop();
  void rewind();
  void playPreviousColumn();
  void playNextColumn();
  // The playback timer's tick: the active tablature moves on.
  void playbackTick();

  // Options menu: the MIDI settings dialog; OK applies its values and writes them to the settings file.
  void midiSettings();

  // The help window at a topic (0: the index), as F1 and the Help menu show it.
  void ShowHelpTopic(int topic);

  // The playback timer: whether playback runs and when it ticks next.
  const QtPlaybackTimer& PlaybackClock() const { return playbackTimer_; }
  // The "importation" setting: whether the MIDI import runs.
  bool ImportEnabled() const { return importEnabled_; }
  void SetImportEnabled(bool enabled) { importEnabled_ = enabled; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // Brings the window, frame and status bar included, within the screen's free area.
  void KeepOnScreen();

 private:
  // DocumentHost
  TMidi& Midi() override { return midi_; }
  PlaybackTimer& Timer() override { return playbackTimer_; }
  Prompts& UserPrompts() override { return prompts_; }
  FileDialogs& Dialogs() override { return dialogs_; }
  const SonavelSettings& Settings() const override { return settings_; }
  std::unique_ptr<OfflineFileSynth> MakeRenderer(const std::string& path) override;
  double ShownGlissStep() override;
  int ShownInstrument() const override;
  void ShowTablatureSettings(TFGrille& window, bool newModel) override;
  void RememberViewShares(int lattice, int pitch) override;
  // PlaybackHost
  void PaintPending() override;
  void ReleasePlayButton() override;

  // The frame
  TConsort* ActiveConsort() const;
  // The reading gauge under the workspace, shown while a file is read.
  void CreateProgressGauge();
  // The MIDI output busy (the program ends) or without a sound card (it goes on, silent): said once.
  void SayWhatTheOutputLacks();
  void CreateMenus();
  void CreateFileMenu();
  void CreateEditMenu();
  void CreateMidiMenu();
  void CreateOptionsMenu();
  void CreateWindowMenu();
  void CreateHelpMenu();
  // A menu of the menu bar, and an item of a menu running command (through RunCommand); each with
  // its identifier as objectName and its help topic.
  QMenu* AddMenu(const char* name, const char* caption, const char* hint, int help);
  QAction* AddItem(QMenu* menu, const char* name, const char* caption, QKeySequence shortcut, const char* hint,
                   int help, std::function<void()> command);
  void CreateUndoActions();
  // Couper, Copier, Coller and Effacer of the Edit menu, on the active window's selection.
  void CreateClipboardItems();
  void CreateTransportBar();
  void CreateTransportButtons();
  // The labels of the glissando speed and of the instrument.
  std::pair<QLabel*, QLabel*> CreateTransportControls();
  void ConnectTransportBar();
  void CreateCommands(const QString& programFolder);
  void CreateEditCommands();
  void CreateHelp(const QString& programFolder);
  void updateMenus();
  // A hint or message too long for the status bar is shown whole over it.
  void ShowWholeHint(const QString& message);
  void UpdateWindowMenu();
  void WindowActivated(QMdiSubWindow* sub);
  // Makes a tablature window, active, with its model, named after the open dialog's file.
  TFGrille* CreateTablatureWindow();
  // Puts a re-activated tablature's own tempo and instrument back on the controls.
  void ShowTablatureSettingsAgain(TFGrille& window);
  // Runs command, through RunCommand, whenever the action is triggered (in place of what it ran).
  void Route(QAction* action, std::function<void()> command);

  // Opening
  void OpenFile(const QString& path);
  // The window of the tablature file at path, when it is open already.
  QMdiSubWindow* WindowOfFile(const QString& path) const;
  // Reads a tablature file, showing the progress in the gauge.
  TablatureRead ReadWithProgress(const std::string& text);
  // The width of the red reading bar in the gauge.
  void SetProgressWidth(int width);
  // Shows a tempo position and an instrument on the controls, which hand them to the active model.
  void ShowTempoAndInstrument(std::optional<int> tempoPosition, std::optional<int> instrument);

  // Importing
  // The MIDI file to import, asked for in the folder of the last import.
  std::optional<std::string> AskMidiFile();
  // Names and shows a tablature imported from path, at its tempo (or the import's default).
  void ShowImported(TFGrille& window, const std::string& path, std::optional<int> tempoPosition,
                    const std::string& measureLine);

  // Editing (tfinterface_edit.cpp)
  TFGrille* EditTarget() const;
  void ChangeShape(ShapeEdit edit, bool (TConsort::*command)());
  void ShapeChanged(TFGrille& window);
  // "Accorder juste" on columns first..last of a window (last -1: to its end) as one step of its
  // history, and the status bar's count.
  void TuneJustAsOneStep(TFGrille& window, int firstColumn, int lastColumn);
  // A toolbar button's or a shortcut's command on the active model, named edit in the history;
  // nothing without a model.
  void EditCell(void (*command)(TConsort&), const QString& edit);
  void toggleEditToolbar();
  void ShowEditToolbar(bool visible);

  // Transport
  void glissSpeedChanged();
  // A tempo typed in beats per minute: the nearest position of the bar.
  void tempoTyped();
  void instrumentChanged();
  // The General MIDI name of the instrument control's number, beside it.
  void ShowInstrumentName();

  // Help and settings
  void about();
  void CloseHelp();
  bool WriteSettings();
  void finishClosing();
  bool toggleFileType();
  bool ApplyFileType(bool registered);
  // The MIDI settings OK took: the tuning for the next playback, the exports and the read-out.
  void ApplyMidiSettings(const MidiChoices& chosen);
  // Says, once, what the output has to say about its instruments (a soundfont that did not load,
  // tuning measurements that do not match it), in a message and in the status bar.
  void ShowOutputNotice();

  QMdiArea* mdiArea_ = nullptr;
  QFrame* progressGauge_ = nullptr;
  QtPlaybackTimer playbackTimer_;
  // Checked when no transport button is: the buttons form an exclusive group.
  QToolButton* idleButton_ = nullptr;
  QToolButton* playButton_ = nullptr;
  QToolButton* pythagoreanButton_ = nullptr;
  TNumEdit* glissEdit_ = nullptr;
  TNumEdit* instrumentEdit_ = nullptr;
  QSlider* tempoSlider_ = nullptr;
  QLabel* tempoLabel_ = nullptr;
  QLineEdit* tempoEdit_ = nullptr;
  TDVxCol* sizeDialog_ = nullptr;
  TBarreDOutils* editToolbar_ = nullptr;
  TDImportMIDI* importMidiDialog_ = nullptr;
  THelpWindow* helpWindow_ = nullptr;
  bool importEnabled_ = true;
  TMidi& midi_;
  std::thread tuningJob_;  // measuring the keys of a piece about to play
  Prompts& prompts_;
  double glissStep_ = DefaultGlissStep;
  FileDialogs& dialogs_;
  QString openFileName_;
  QStringList arguments_;
  bool firstActivation_ = false;
  QWidget* progressBar_ = nullptr;
  QWidget* transportBar_ = nullptr;
  QToolButton* stopButton_ = nullptr;
  QToolButton* rewindButton_ = nullptr;
  QToolButton* previousColumnButton_ = nullptr;
  QToolButton* nextColumnButton_ = nullptr;
  TFAPropos* aboutDialog_ = nullptr;
  QMenu* windowMenu_ = nullptr;
  QMenu* editMenu_ = nullptr;
  QList<QAction*> windowEntries_;
  TFGrille* lastActivated_ = nullptr;
  QButtonGroup* transportGroup_ = nullptr;
  TempoBar* tempoBar_ = nullptr;
  QLabel* instrumentName_ = nullptr;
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
    QAction* tuneJust = nullptr;
    QAction* importMidi = nullptr;
    QAction* exportMidi = nullptr;
    QAction* renderAudio = nullptr;
    QAction* saveScale = nullptr;
    QAction* exportScore = nullptr;
    QAction* editToolbar = nullptr;
    QAction* fileType = nullptr;
    QAction* undo = nullptr;
    QAction* redo = nullptr;
    QAction* pitchView = nullptr;
  } actions_;
  // The histories of the tablature windows, the active window's in front.
  QUndoGroup* undoGroup_ = nullptr;
  // The items that work on an open tablature: disabled while there is none.
  QList<QAction*> documentActions_;
  QString openFolder_;
  QString midiFolder_;
  std::string settingsPath_;
  std::string programPath_;
  IniFile settingsFile_;
  SonavelSettings settings_;
  Environment environment_;
  RendererMaker rendererMaker_;
};

}  // namespace sonavel
