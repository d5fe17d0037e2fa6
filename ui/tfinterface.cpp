/*
 * Builds the program's main window: a multi-document workspace of tablature windows, a progress
 * gauge and a transport bar under it, and a status bar with the cell read-out and the output's
 * notices. Each menu item is an action whose command runs through RunCommand, which turns a thrown
 * std::exception into a message. Activating a subwindow makes its history the undo group's active
 * stack and calls that window's windowActivated once for each switch to it. updateMenus then
 * enables the document commands only while a tablature window is open. Closing the main window
 * asks every tablature its save question before closing any of them.
 */
#include "ui/tfinterface.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QUndoGroup>
#include <QVBoxLayout>

#include "consort/consort.h"
#include "midi/tmidi.h"
#include "ui/clipboard_commands.h"
#include "ui/tdvxcol.h"
#include "ui/tfapropos.h"
#include "ui/pitch_readout.h"
#include "ui/tfgrille.h"
#include "ui/window_placement.h"

namespace sonavel {

// The order matters. The workspace and the gauge and transport bar exist before the layout stacks
// them. The status bar exists before the menus, whose hints it shows. The dialogs exist before
// CreateCommands.
TFInterface::TFInterface(TMidi& midi, Prompts& prompts, FileDialogs& dialogs, const QString& programFolder,
                         Environment environment, QWidget* parent)
    : QMainWindow(parent), midi_(midi), prompts_(prompts), dialogs_(dialogs), environment_(std::move(environment)) {
  setWindowTitle(QStringLiteral("Sonavel"));
  setProperty("helpContext", 1000);

  mdiArea_ = new QMdiArea(this);
  mdiArea_->setObjectName("MdiArea");
  mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

  CreateProgressGauge();
  CreateTransportBar();

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(mdiArea_, 1);
  layout->addWidget(progressGauge_);
  layout->addWidget(transportBar_);
  setCentralWidget(central);
  statusBar()->setObjectName("StatusBar");
  // Menu hints are the bar's passing messages, on its left; the read-out of the current cell stays.
  statusBar()->addPermanentWidget(new PitchReadoutLabel(*mdiArea_, statusBar()));
  // A menu hint longer than the room the status bar leaves it is shown whole as a tooltip (see
  // ShowWholeHint).
  connect(statusBar(), &QStatusBar::messageChanged, this, &TFInterface::ShowWholeHint);

  CreateMenus();

  // Each tick of the playback timer calls playbackTick on this window.
  playbackTimer_.SetTickHandler([this] { playbackTick(); });
  // Every change of the active subwindow goes through WindowActivated, including the change to
  // none (a null subwindow).
  connect(mdiArea_, &QMdiArea::subWindowActivated, this, &TFInterface::WindowActivated);

  sizeDialog_ = new TDVxCol(this);
  aboutDialog_ = new TFAPropos(programFolder, this);
  CreateCommands(programFolder);

  // The design size leaves no room for a tablature on today's screens.
  resize(960, 640);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // The window's geometry, the screen's available area and the window's frame are passed to
    // FitWithFrame, and its result becomes the geometry. This is skipped when there is no primary
    // screen.
    setGeometry(FitWithFrame(geometry(), screen->availableGeometry(), WindowFrame(*this)));
  }

  // Runs the gliss-speed handler, the menu update and the output check once, before the window
  // shows.
  glissSpeedChanged();
  updateMenus();
  SayWhatTheOutputLacks();
  // Set last so that the file named on the command line is opened by firstShown, from the event
  // loop after the first show, not from here.
  firstActivation_ = true;
}

// The gauge is a boxed frame 4 pixels high whose red child bar starts 1 pixel wide at (1,1),
// inside the frame's border. Both stay hidden until shown.
void TFInterface::CreateProgressGauge() {
  progressGauge_ = new QFrame(this);
  progressGauge_->setObjectName("jauge");
  progressGauge_->setFrameShape(QFrame::Box);
  progressGauge_->setFixedHeight(4);
  progressBar_ = new QWidget(progressGauge_);
  progressBar_->setObjectName("Pavancement");
  progressBar_->setAutoFillBackground(true);
  QPalette red = progressBar_->palette();
  red.setColor(QPalette::Window, Qt::red);
  progressBar_->setPalette(red);
  progressBar_->setGeometry(1, 1, 1, 2);
  progressGauge_->hide();
}

// Two cases. A failed MIDI open (any non-zero OpenResult) shows a message and then quits. A silent
// backend gets a permanent notice and a message.
void TFInterface::SayWhatTheOutputLacks() {
  if (midi_.OpenResult != 0) {
    prompts_.Message(MidiBusyMessage);
    // Queued with no delay, so the quit takes effect from the event loop rather than from inside
    // the constructor.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  } else if (midi_.Backend().Silent()) {
    // The embedded synthesizer is there, only its sound card is missing: everything but hearing works.
    auto* notice = new QLabel(QString::fromUtf8(NoAudioDeviceNotice), this);
    notice->setObjectName("NoAudioDeviceNotice");
    statusBar()->addPermanentWidget(notice);
    prompts_.Message(NoAudioDeviceMessage);
  }
  // The notice callback is installed only when the output opened. A failed output has no backend
  // notices to show.
  if (midi_.OpenResult == 0) {
    // The output loads its instruments after it opened: what it has to say about them comes later,
    // from its own threads; the question is asked here, on the window's thread. What it already
    // has to say is asked once the window is up.
    midi_.Backend().OnNotice(
        [this] { QMetaObject::invokeMethod(this, &TFInterface::ShowOutputNotice, Qt::QueuedConnection); });
    // This immediate queued call picks up any notice already waiting when the window starts.
    QMetaObject::invokeMethod(this, &TFInterface::ShowOutputNotice, Qt::QueuedConnection);
  }
}

// Called on this window's thread only, through queued invocations or a timer. Each call takes the
// backend's pending notice; an empty one does nothing.
void TFInterface::ShowOutputNotice() {
  // Never over another dialog: asked again a moment later, for as long as the dialog stays.
  if (QApplication::activeModalWidget() != nullptr) {
    // A modal dialog being open delays the notice by 250 ms, again and again, until no modal
    // dialog is open.
    QTimer::singleShot(250, this, &TFInterface::ShowOutputNotice);
    return;
  }
  const std::string notice = midi_.Backend().TakeNotice();
  if (notice.empty()) return;
  // The label is found by its object name, so repeated notices reuse one label and replace its
  // text.
  auto* label = findChild<QLabel*>("OutputNotice");
  if (label == nullptr) {
    label = new QLabel(this);
    label->setObjectName("OutputNotice");
    // A long path must not widen the window.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A stretch of 1 gives the label the spare width of the bar, with ignored size policy.
    statusBar()->addPermanentWidget(label, 1);
  }
  label->setText(QString::fromStdString(notice));
  label->setToolTip(label->text());
  prompts_.Message(notice);
}

// The teardown order avoids calls into a half-destroyed window. The backend's callback, which
// captures this, is cleared first. Then the tuning thread is joined and the timer stopped.
TFInterface::~TFInterface() {
  midi_.Backend().OnNotice(nullptr);
  if (tuningJob_.joinable()) tuningJob_.join();
  playbackTimer_.Stop();
  // Close the tablature windows (and their models) while the controls they use still exist.
  for (QMdiSubWindow* sub : mdiArea_->findChildren<QMdiSubWindow*>()) {
    // Disconnecting first keeps each subwindow's destroyed handler, which clears lastActivated_
    // and calls updateMenus, from running on this window during its destructor.
    disconnect(sub, nullptr, this, nullptr);
    delete sub;
  }
}

// Gives an action its command, or replaces one. Any earlier triggered connection to this window is
// dropped, so routing an action twice never runs two commands. Items made with a null command get
// theirs here.
void TFInterface::Route(QAction* action, std::function<void()> command) {
  disconnect(action, &QAction::triggered, this, nullptr);
  connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
}

void TFInterface::CreateMenus() {
  CreateFileMenu();
  CreateEditMenu();
  CreateMidiMenu();
  CreateOptionsMenu();
  CreateWindowMenu();
  CreateHelpMenu();
}

QAction* TFInterface::AddItem(QMenu* menu, const char* name, const char* caption, QKeySequence shortcut,
                              const char* hint, int help, std::function<void()> command) {
  auto* action = menu->addAction(QString::fromUtf8(caption));
  action->setObjectName(QString::fromLatin1(name));
  // An empty shortcut, or a null or empty hint, leaves the action without one.
  if (!shortcut.isEmpty()) action->setShortcut(shortcut);
  if (hint && *hint) action->setStatusTip(QString::fromUtf8(hint));
  action->setProperty("helpContext", help);
  // A null command makes no connection. The action is kept so that Route can give it one later.
  if (command) connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
  return action;
}

QMenu* TFInterface::AddMenu(const char* name, const char* caption, const char* hint, int help) {
  QMenu* m = menuBar()->addMenu(QString::fromUtf8(caption));
  m->setObjectName(QString::fromLatin1(name));
  // The menu and its menu action share the name, so either can be looked up by it.
  m->menuAction()->setObjectName(QString::fromLatin1(name));
  if (hint && *hint) m->menuAction()->setStatusTip(QString::fromUtf8(hint));
  m->menuAction()->setProperty("helpContext", help);
  // Tooltips are off, so the menu's hints reach only the status bar, through the status tips.
  m->setToolTipsVisible(false);
  return m;
}

// The File menu: new, open, save, close, quit.
void TFInterface::CreateFileMenu() {
  // New, Open and Quit stay enabled with no tablature open. Only the items added to
  // documentActions_ follow whether a window exists.
  QMenu* file = AddMenu("Fichier1", "&Fichier", "gestion des fichiers Sonavel/HTML", 1009);
  AddItem(file, "Nouveau1", "&Nouveau", QKeySequence(Qt::CTRL | Qt::Key_N), "Nouveau fichier au format Sonavel/HTML",
       1009, [this] { newTablature(); });
  AddItem(file, "Ouvrir1", "&Ouvrir", QKeySequence(Qt::CTRL | Qt::Key_O),
       "Ouvrir un fichier HTML contenant une table Sonavel", 1009, [this] { openTablature(true); });
  // documentActions_ gathers every item that needs an open tablature. updateMenus enables or
  // disables them all together.
  documentActions_ << AddItem(file, "Enregistrer1", "&Enregistrer", QKeySequence(Qt::CTRL | Qt::Key_E), "enregistrer le travail en HTML",
       1009, [this] { save(); });
  documentActions_ << AddItem(file, "Enregistrersous1", "Enregistrer &sous", QKeySequence(Qt::CTRL | Qt::Key_S),
       "Enregistrer le fichier sous un autre nom", 1009, [this] { saveAs(); });
  documentActions_ << AddItem(file, "Fermer1", "&Fermer", QKeySequence(Qt::CTRL | Qt::Key_F4), "", 1009,
                           [this] { closeTablature(); });
  documentActions_ << AddItem(file, "ToutFermer1", "&Tout Fermer", {}, "", 1009, [this] { closeAllTablatures(); });
  file->addSeparator()->setObjectName("N3");
  // Quit closes the main window, so it goes through closeEvent and its save questions.
  AddItem(file, "Quitter1", "&Quitter", {}, "As-tu enregistré ton travail ?", 1000, [this] { quit(); });
}

// The Edit menu: the history, then the commands that change the shape of the active tablature.
void TFInterface::CreateEditMenu() {
  // The Edit menu's commands change the shape of the active tablature.
  editMenu_ = AddMenu("Musique1", "&Edition", "insersion et suppression des voix et des colonnes", 1007);
  // This call order sets the menu's top: undo and redo, a separator, the four clipboard items, a
  // separator, then the shape submenus below.
  CreateUndoActions();
  CreateClipboardItems();
  QMenu* add = editMenu_->addMenu(QStringLiteral("&ajouter"));
  add->menuAction()->setObjectName("ajouter1");
  // The shape commands are created without commands and kept in actions_ so they can be routed
  // later.
  actions_.addColumn = AddItem(add, "temps1", "&colonne", QKeySequence(Qt::SHIFT | Qt::Key_T), "", 1007, nullptr);
  actions_.addVoice = AddItem(add, "voix1", "&voix", QKeySequence(Qt::SHIFT | Qt::Key_V), "", 1007, nullptr);
  QMenu* insert = editMenu_->addMenu(QStringLiteral("&insérer"));
  insert->menuAction()->setObjectName("insrer1");
  actions_.insertColumn =
      AddItem(insert, "temps2", "&colonne", QKeySequence(Qt::CTRL | Qt::Key_T), "", 1007, nullptr);
  actions_.insertVoice = AddItem(insert, "voix2", "&voix", QKeySequence(Qt::CTRL | Qt::Key_L), "", 1007, nullptr);
  QMenu* remove = editMenu_->addMenu(QStringLiteral("&supprimer"));
  remove->menuAction()->setObjectName("supprimer1");
  actions_.deleteColumn =
      AddItem(remove, "temps3", "&colonne", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_T), "", 1007, nullptr);
  actions_.deleteVoice =
      AddItem(remove, "voix3", "&voix", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_V), "", 1007, nullptr);
  actions_.addSeveral =
      AddItem(editMenu_, "plusieurs1", "par &lot", {}, "ajouter plusieus lignes et/ou colonnes", 1007, nullptr);
  editMenu_->addSeparator()->setObjectName("N2");
  actions_.fillEmptyCells = AddItem(editMenu_, "signedanslescellulesvides1", "= dans toutes les cellules vides",
       QKeySequence(Qt::CTRL | Qt::Key_Equal), "placer un = dans toutes les cellules vides", 1007, nullptr);
  actions_.resolveColumns = AddItem(editMenu_, "rsoudrelescolonnes1", "&résoudre les colonnes =", {},
       "ajout à la précédente de toute colonne entièrement =", 1007, nullptr);
  editMenu_->addSeparator()->setObjectName("N1");
  actions_.checkSyntax = AddItem(editMenu_, "vrifierlasyntaxe1", "&vérifier la syntaxe", {}, "", 0, nullptr);
  actions_.tuneJust = AddItem(editMenu_, "accorderjuste1", "Accorder &juste", {},
       "rendre purs les accords des colonnes sélectionnées (de toute la tablature sans sélection)", 1007, nullptr);
}

// The MIDI menu: the import, and the exports of the active tablature.
void TFInterface::CreateMidiMenu() {
  QMenu* midi = AddMenu("MIDI1", "&MIDI", "Conversion HTML - MIDI", 1000);
  actions_.importMidi =
      AddItem(midi, "Ouvrir2", "&Ouvrir", {}, "Convertir un fichier MIDI en HTML", 1009, nullptr);
  actions_.exportMidi =
      AddItem(midi, "Enregistrer2", "&Enregistrer", {}, "Convertir un fichier HTML en fichier MIDI", 1009, nullptr);
  actions_.renderAudio = AddItem(midi, "Enregistrerenaudio1", "Enregistrer en &audio", {},
                              "Convertir la tablature en fichier audio WAV", 1009, nullptr);
  actions_.saveScale = AddItem(midi, "Enregistrerlagamme1", "Enregistrer la &gamme (.scl)", {},
                             "Enregistrer les hauteurs exactes de la tablature en fichier Scala", 1009, nullptr);
  actions_.exportScore = AddItem(midi, "Exporterlapartition1", "Exporter la partition (MusicXML)", {},
                                 "Exporter la partition des voix : hauteurs exactes, altérations de Helmholtz-Ellis",
                                 1009, nullptr);
  // The exports need an active tablature, so they join the document actions. The import does not.
  documentActions_ << actions_.exportMidi << actions_.renderAudio << actions_.saveScale << actions_.exportScore;
}

// The Options menu: the edit toolbar and the file type.
void TFInterface::CreateOptionsMenu() {
  QMenu* options = AddMenu("Options1", "&Options", "", 1000);
  // Checked at start, and firstShown shows or hides the edit toolbar from this check.
  QAction* toolbar = actions_.editToolbar = AddItem(options, "Barredoutilsddition1", "&Barre d'outils d'édition", {},
                          "présence ou non de la barre d'outils", 1013, nullptr);
  toolbar->setCheckable(true);
  toolbar->setChecked(true);
  QAction* extension = actions_.fileType = AddItem(options, "extensionsnv1", "extension .snv", {}, "", 1009, nullptr);
  extension->setCheckable(true);
  extension->setChecked(true);
  options->addSeparator();
  AddItem(options, "RglagesMIDI1", "Réglages &MIDI…", {},
          "méthode d'accord, diapason, sortie MIDI et banque de sons", 1016, [this] { midiSettings(); });
}

// The Windows menu: the arrangements, then one entry per tablature window.
void TFInterface::CreateWindowMenu() {
  // The first entries are fixed. UpdateWindowMenu appends one checkable entry per tablature after
  // the separator each time the menu opens.
  windowMenu_ = AddMenu("Fentres1", "Fenê&tres", "", 1000);
  documentActions_ << AddItem(windowMenu_, "cascade1", "&cascade", {}, "", 1000, [this] { CascadeWindows(*mdiArea_); });
  documentActions_ << AddItem(windowMenu_, "mosaque1", "&mosaïque", {}, "", 1000, [this] { TileHorizontally(*mdiArea_); });
  documentActions_ << AddItem(windowMenu_, "rorganiserlesicnes1", "&réorganiser les icônes", {}, "", 1000,
                              [this] { ArrangeIcons(*mdiArea_); });
  // TablatureWindows lists the most recently activated window first. This loop reverses it, so
  // MinimizeAll gets the subwindows starting from the one activated longest ago.
  documentActions_ << AddItem(windowMenu_, "toutrduire1", "&tout réduire", {}, "", 1000, [this] {
    const QList<TFGrille*> windows = TablatureWindows();
    QList<QMdiSubWindow*> lastFirst;
    for (int i = static_cast<int>(windows.size()) - 1; i >= 0; --i) {
      if (auto* sub = qobject_cast<QMdiSubWindow*>(windows[i]->parentWidget())) lastFirst.push_back(sub);
    }
    MinimizeAll(*mdiArea_, lastFirst);
  });
  // The checkable action has already toggled when triggered fires, so the command reads the new
  // state.
  actions_.pitchView = AddItem(windowMenu_, "hauteursexactes1", "&hauteurs exactes", {},
                            "la hauteur exacte de chaque note sous la grille, et le treillis de la colonne", 1000,
                            [this] { ShowPitchViews(actions_.pitchView->isChecked()); });
  actions_.pitchView->setCheckable(true);
  windowMenu_->addSeparator();
  // Rebuilding on each show keeps the captions' modified marks and the check on the active window
  // current.
  connect(windowMenu_, &QMenu::aboutToShow, this, &TFInterface::UpdateWindowMenu);
}

// The Help menu.
void TFInterface::CreateHelpMenu() {
  QMenu* help = AddMenu("Aide1", "&Aide", "", 1000);
  AddItem(help, "Sommaire1", "&Sommaire", {}, "", 1000, [this] { ShowHelpTopic(1000); });
  AddItem(help, "Index1", "&Index", {}, "", 1000, [this] { ShowHelpTopic(0); });
  AddItem(help, "Thorie1", "&Théorie", {}, "", 1010, [this] { ShowHelpTopic(1010); });
  AddItem(help, "Syntaxe1", "&Syntaxe", {}, "", 1005, [this] { ShowHelpTopic(1005); });
  AddItem(help, "Pratique1", "&Pratique", {}, "", 1011, [this] { ShowHelpTopic(1011); });
  AddItem(help, "Apropos1", "&A propos", {}, "", 1000, [this] { about(); });
}

// The group's actions follow its active stack, so undo and redo always act on the active
// tablature's history. With no active stack they are disabled.
void TFInterface::CreateUndoActions() {
  // One history per tablature window: the items follow the active one, and name its next edit.
  undoGroup_ = new QUndoGroup(this);
  // The given text prefixes the name of the command the action would undo or redo.
  actions_.undo = undoGroup_->createUndoAction(this, QStringLiteral("Annuler"));
  actions_.undo->setObjectName("Annuler1");
  actions_.undo->setShortcut(QKeySequence::Undo);
  actions_.redo = undoGroup_->createRedoAction(this, QStringLiteral("Rétablir"));
  actions_.redo->setObjectName("Rtablir1");
  // Both keys, whatever the platform's own: X11's redo key is Ctrl+Shift+Z alone.
  actions_.redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  for (QAction* action : {actions_.undo, actions_.redo}) {
    action->setProperty("helpContext", 1007);
    editMenu_->addAction(action);
  }
  editMenu_->addSeparator();
  // What is being typed into a cell is an edit the items must see: the menu enters it.
  connect(editMenu_, &QMenu::aboutToShow, this, [this] {
    // An open cell editor is committed as an edit before the menu shows. Without this, the undo
    // item would not yet count the cell being typed.
    if (TFGrille* window = ActiveTablatureWindow()) CommitCellEditor(*window->Grid());
  });
}

// The keys are only text after a tab in each caption, with no shortcut set, so a keypress reaches
// the grid or a focused text field. Choosing an item triggers the matching action of the active
// window's ClipboardCommands. With no active window it does nothing.
void TFInterface::CreateClipboardItems() {
  // The keys belong to the grid (a text field keeps its own Ctrl+C): the items show them and run
  // the active window's commands.
  struct Item {
    const char* name;
    const char* caption;
    const char* keys;
    // A pointer to the ClipboardCommands member holding the action. It is dereferenced on the
    // window active when the item is chosen.
    QAction* ClipboardCommands::*action;
  };
  const Item items[] = {{"Couper1", "Co&uper", "Ctrl+X", &ClipboardCommands::cutAction},
                        {"Copier1", "&Copier", "Ctrl+C", &ClipboardCommands::copyAction},
                        {"Coller1", "C&oller", "Ctrl+V", &ClipboardCommands::pasteAction},
                        {"Effacer1", "&Effacer", "Suppr", &ClipboardCommands::clearAction}};
  for (const Item& item : items) {
    const QString caption = QString::fromUtf8(item.caption) + QLatin1Char('\t') + QString::fromUtf8(item.keys);
    QAction* action = editMenu_->addAction(caption);
    action->setObjectName(QString::fromLatin1(item.name));
    action->setProperty("helpContext", 1007);
    const auto member = item.action;
    connect(action, &QAction::triggered, this, [this, member] {
      if (TFGrille* window = ActiveTablatureWindow()) (window->Clipboard()->*member)->trigger();
    });
  }
  editMenu_->addSeparator();
}

void TFInterface::ShowWholeHint(const QString& message) {
  QStatusBar* bar = statusBar();
  // The passing messages have what the permanent widgets on the right leave them.
  int room = bar->width() - 2 * bar->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing) - 16;
  // Each visible permanent widget found by these names takes its width from the room. For example,
  // a bar 800 wide with a spacing of 6 leaves 800 - 12 - 16 = 772, and a visible read-out 200 wide
  // leaves 572.
  for (const char* name : {"PitchReadout", "NoAudioDeviceNotice", "OutputNotice"}) {
    if (const auto* widget = bar->findChild<QWidget*>(QString::fromLatin1(name)); widget && widget->isVisible()) {
      room -= widget->width();
    }
  }
  // A message wider than the room is shown in full as a tooltip. A shorter or empty message clears
  // the bar's tooltip.
  if (!message.isEmpty() && bar->fontMetrics().horizontalAdvance(message) > room) {
    // Too long for the bar, which would cut it: the whole of it over the bar.
    bar->setToolTip(message);
    // The tooltip is placed one bar height above the bar's left edge, so it does not cover the
    // bar.
    QToolTip::showText(bar->mapToGlobal(QPoint(4, -bar->height())), message, bar);
  } else {
    bar->setToolTip({});
  }
}

// Only std::exception is caught and shown through the prompts. Anything else thrown passes on.
void TFInterface::RunCommand(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& error) {
    prompts_.Message(error.what());
  }
}

TFGrille* TFInterface::ActiveTablatureWindow() const {
  QMdiSubWindow* sub = mdiArea_->currentSubWindow();
  auto* window = sub ? qobject_cast<TFGrille*>(sub->widget()) : nullptr;
  // A window that has been closed counts as no active window, even while its frame is still
  // current.
  return window && !window->Closed() ? window : nullptr;
}

TConsort* TFInterface::ActiveConsort() const {
  TFGrille* window = ActiveTablatureWindow();
  return window ? window->Consort() : nullptr;
}

QList<TFGrille*> TFInterface::TablatureWindows() const {
  QList<TFGrille*> windows;
  // The activation history ends with the most recent window. Reading it backwards puts that window
  // first, and closed windows are skipped.
  const QList<QMdiSubWindow*> subs = mdiArea_->subWindowList(QMdiArea::ActivationHistoryOrder);
  for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
    auto* window = qobject_cast<TFGrille*>((*it)->widget());
    if (window && !window->Closed()) windows.push_back(window);
  }
  return windows;
}

// With no open window the undo group loses its stack. The document items and the whole Edit menu
// are then disabled, both its menu action and the menu itself.
void TFInterface::updateMenus() {
  const bool any = !TablatureWindows().isEmpty();
  if (!any) undoGroup_->setActiveStack(nullptr);
  for (QAction* action : documentActions_) action->setEnabled(any);
  editMenu_->menuAction()->setEnabled(any);
  editMenu_->setEnabled(any);
  UpdateWindowMenu();
}

void TFInterface::UpdateWindowMenu() {
  for (QAction* entry : windowEntries_) {
    windowMenu_->removeAction(entry);
    // deleteLater, not delete, because the menu is showing, or one of these entries may be the
    // action being triggered.
    entry->deleteLater();
  }
  windowEntries_.clear();
  const TFGrille* active = ActiveTablatureWindow();
  int number = 1;
  // Entries are numbered in creation order. The first nine get a digit mnemonic, so "&3 name" can
  // be chosen with 3, while the tenth reads "10 name" with none. A modified window's caption gets
  // a trailing "*".
  for (QMdiSubWindow* sub : mdiArea_->subWindowList()) {
    auto* window = qobject_cast<TFGrille*>(sub->widget());
    if (!window || window->Closed()) continue;
    const QString title = QString::fromStdString(window->Caption()) + (window->isWindowModified() ? "*" : "");
    const QString caption = number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(title)
                                        : QStringLiteral("%1 %2").arg(number).arg(title);
    QAction* entry = windowMenu_->addAction(caption);
    entry->setCheckable(true);
    entry->setChecked(window == active);
    // Each entry captures its subwindow. The entries are rebuilt at every show, so a captured
    // subwindow belongs to the current list.
    connect(entry, &QAction::triggered, this, [this, sub] { mdiArea_->setActiveSubWindow(sub); });
    windowEntries_.push_back(entry);
    ++number;
  }
}

void TFInterface::WindowActivated(QMdiSubWindow* sub) {
  if (sub) {
    auto* window = qobject_cast<TFGrille*>(sub->widget());
    // The undo stack follows every activation, even a reactivation of the same window.
    if (window && !window->Closed()) undoGroup_->setActiveStack(window->History());
    // windowActivated runs only when the active window changes. Returning to the same window after
    // leaving the program does not rerun it.
    if (window && !window->Closed() && window != lastActivated_) {
      lastActivated_ = window;
      // Run as a command, so a failure while making the model is shown as a message.
      RunCommand([window] { window->windowActivated(); });
    }
  }
  updateMenus();
}

// The new window is named after openFileName_, so callers set that first.
TFGrille* TFInterface::CreateTablatureWindow() {
  auto* window = new TFGrille(*this, openFileName_.toStdString());
  undoGroup_->addStack(window->History());
  // The count before adding gives the new frame its place in the cascade.
  const int index = static_cast<int>(mdiArea_->subWindowList().size());
  QMdiSubWindow* sub = mdiArea_->addSubWindow(window);
  // Closing the frame deletes it and the tablature window inside it, which fires the destroyed
  // handler below.
  sub->setAttribute(Qt::WA_DeleteOnClose);
  // Cascaded within the visible workspace, each title bar in view.
  const QSize workspace = mdiArea_->viewport()->size();
  // The width is three quarters of the workspace but never under 480, and the height is 240. A
  // workspace 1200 wide gives 900; one 600 wide gives 480.
  sub->setGeometry(CascadePlace(workspace, QSize(std::max(480, workspace.width() * 3 / 4), 240), index));
  // Clears lastActivated_ if it names the destroyed window, so a later window at the same address
  // is not mistaken for it.
  connect(sub, &QObject::destroyed, this, [this, window] {
    if (lastActivated_ == window) lastActivated_ = nullptr;
    updateMenus();
  });
  // A title change, such as a save or the modified mark, refreshes the Windows menu.
  connect(window, &QWidget::windowTitleChanged, this, &TFInterface::UpdateWindowMenu);
  sub->show();
  mdiArea_->setActiveSubWindow(sub);
  undoGroup_->setActiveStack(window->History());
  // The first activation makes the model, even when the frame is not the active window.
  if (!window->Consort()) {
    // Setting lastActivated_ first keeps a later activation of this window from calling
    // windowActivated a second time. This direct call is not wrapped in RunCommand, so a throw
    // reaches the caller.
    lastActivated_ = window;
    window->windowActivated();
  }
  updateMenus();
  return window;
}

// A new model only has the Pythagorean button unchecked. An existing one has all its settings put
// back on the controls.
void TFInterface::ShowTablatureSettings(TFGrille& window, bool newModel) {
  if (newModel) {
    pythagoreanButton_->setChecked(false);
  } else {
    ShowTablatureSettingsAgain(window);
  }
}

void TFInterface::ShowTablatureSettingsAgain(TFGrille& window) {
  TConsort& consort = *window.Consort();
  glissSpeedChanged();
  // glissSpeedChanged computes glissStep_ from the controls, and that step is handed to the model.
  consort.SetGlissStep(glissStep_);
  // Putting the tablature's own tempo and instrument back on the controls changes nothing in it.
  const bool changed = window.ChangedBesideHistory();
  // The tempo slider is set only when the model has a positive BeatMs. Its signals are blocked so
  // the handler below runs exactly once.
  if (consort.BeatMs() > 0) {
    const QSignalBlocker block(tempoSlider_);
    tempoSlider_->setValue(window.TempoPosition());
  }
  // Both handlers are called directly, even for an unchanged value, so the model and playback take
  // the restored tempo and instrument.
  tempoChanged();
  {
    const QSignalBlocker block(instrumentEdit_);
    instrumentEdit_->SetValeur(window.Instrument());
  }
  instrumentChanged();
  // The flag saved before is restored, so whatever the handlers did to it, restoring the window's
  // own settings never marks it changed.
  window.SetChangedBesideHistory(changed);
  // The syntax is checked again whenever the window is activated after its first time.
  consort.CheckSyntax(false);
}

void TFInterface::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Only until firstShown clears the flag. Later shows neither reopen the arguments nor refit the
  // window.
  if (firstActivation_) {
    QTimer::singleShot(0, this, &TFInterface::firstShown);
    // Once the window manager has framed the window, its real frame is known: the status bar must
    // be on the screen too. The frame may come a little after the window shows.
    for (int delay : {0, 400}) QTimer::singleShot(delay, this, &TFInterface::KeepOnScreen);
  }
}

// Does nothing for a maximized, full-screen or hidden window, or one with no screen. The geometry
// is set only when the fitted place differs, so a window already in place is left alone.
void TFInterface::KeepOnScreen() {
  if (isMaximized() || isFullScreen() || !isVisible()) return;
  const QScreen* screen = this->screen();
  if (!screen) return;
  const QRect place = FitWithFrame(geometry(), screen->availableGeometry(), WindowFrame(*this));
  if (place != geometry()) setGeometry(place);
}

// The guard keeps a second queued call from opening the arguments again.
void TFInterface::firstShown() {
  if (!firstActivation_) return;
  firstActivation_ = false;
  if (!arguments_.isEmpty()) {
    openFileName_ = arguments_.front();
    // Only the first argument is opened. openTablature(false) is passed the file name already set
    // in openFileName_.
    RunCommand([this] { openTablature(false); });
  }
  ShowEditToolbar(actions_.editToolbar->isChecked());
}

void TFInterface::closeTablature() {
  if (TFGrille* window = ActiveTablatureWindow()) window->parentWidget()->close();
  updateMenus();
}

void TFInterface::closeAllTablatures() {
  const QList<TFGrille*> windows = TablatureWindows();
  // Closing from the end of TablatureWindows closes the least recently activated window first.
  for (int i = static_cast<int>(windows.size()) - 1; i >= 0; --i) windows[i]->parentWidget()->close();
  updateMenus();
}

void TFInterface::quit() { close(); }

// Every window is asked before any closes. The first refusal cancels the whole quit, leaving the
// remaining windows unasked and all windows open.
void TFInterface::closeEvent(QCloseEvent* event) {
  const QList<TFGrille*> windows = TablatureWindows();
  for (TFGrille* window : windows) {
    if (!window->maybeSave()) {
      event->ignore();
      return;
    }
  }
  // The questions have all been answered, so each window now closes without asking again. Playback
  // then stops before finishClosing.
  for (TFGrille* window : windows) window->closeWithoutAsking();
  playbackTimer_.Stop();
  finishClosing();
  event->accept();
}

// Fills the dialog's two version labels each time, then runs it as a modal dialog.
void TFInterface::about() {
  aboutDialog_->LVersionMIDI->setText(QStringLiteral("1.24"));
  aboutDialog_->LVersionInterf->setText(QStringLiteral("1.0.4.3"));
  aboutDialog_->exec();
}

}  // namespace sonavel
