#include "ui/tfinterface.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include "consort/consort.h"
#include "midi/tmidi.h"
#include "ui/tdvxcol.h"
#include "ui/tfapropos.h"
#include "ui/pitch_readout.h"
#include "ui/tfgrille.h"
#include "ui/window_placement.h"

namespace sonavel {

TFInterface::TFInterface(TMidi& midi, Prompts& prompts, FileDialogs& dialogs, const QString& programFolder,
                         QWidget* parent)
    : QMainWindow(parent), midi_(midi), prompts_(prompts), dialogs_(dialogs) {
  setWindowTitle(QStringLiteral("Sonavel"));
  setProperty("helpContext", 1000);

  mdiArea = new QMdiArea(this);
  mdiArea->setObjectName("MdiArea");
  mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

  progressGauge = new QFrame(this);
  progressGauge->setObjectName("jauge");
  progressGauge->setFrameShape(QFrame::Box);
  progressGauge->setFixedHeight(4);
  progressBar_ = new QWidget(progressGauge);
  progressBar_->setObjectName("Pavancement");
  progressBar_->setAutoFillBackground(true);
  QPalette red = progressBar_->palette();
  red.setColor(QPalette::Window, Qt::red);
  progressBar_->setPalette(red);
  progressBar_->setGeometry(1, 1, 1, 2);
  progressGauge->hide();

  CreateTransportBar();

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(mdiArea, 1);
  layout->addWidget(progressGauge);
  layout->addWidget(transportBar_);
  setCentralWidget(central);
  statusBar()->setObjectName("StatusBar");
  // Menu hints are the bar's passing messages, on its left; the read-out of the current cell stays.
  statusBar()->addPermanentWidget(new PitchReadoutLabel(*mdiArea, statusBar()));

  CreateMenus();

  playbackTimer.SetTickHandler([this] { playbackTick(); });
  connect(mdiArea, &QMdiArea::subWindowActivated, this, &TFInterface::WindowActivated);

  sizeDialog = new TDVxCol(this);
  aboutDialog_ = new TFAPropos(programFolder, this);
  CreateCommands(programFolder);

  // The design size leaves no room for a tablature on today's screens.
  resize(960, 640);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    setGeometry(FitWithFrame(geometry(), screen->availableGeometry(), WindowFrame(*this)));
  }

  glissSpeedChanged();
  updateMenus();
  if (midi_.OpenResult != 0) {
    prompts_.Message(MidiBusyMessage);
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  } else if (midi_.Backend().Silent()) {
    // The embedded synthesizer is there, only its sound card is missing: everything but hearing works.
    auto* notice = new QLabel(QString::fromUtf8(NoAudioDeviceNotice), this);
    notice->setObjectName("NoAudioDeviceNotice");
    statusBar()->addPermanentWidget(notice);
    prompts_.Message(NoAudioDeviceMessage);
  }
  if (midi_.OpenResult == 0) {
    // The output loads its instruments after it opened: what it has to say about them comes later.
    auto* outputNotice = new QTimer(this);
    outputNotice->setObjectName("OutputNoticeTimer");
    connect(outputNotice, &QTimer::timeout, this, &TFInterface::ShowOutputNotice);
    outputNotice->start(250);
  }
  firstActivation_ = true;
}

void TFInterface::ShowOutputNotice() {
  // Never over another dialog: asked again at the next tick.
  if (QApplication::activeModalWidget() != nullptr) return;
  const std::string notice = midi_.Backend().TakeNotice();
  if (notice.empty()) return;
  auto* label = findChild<QLabel*>("OutputNotice");
  if (label == nullptr) {
    label = new QLabel(this);
    label->setObjectName("OutputNotice");
    // A long path must not widen the window.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusBar()->addPermanentWidget(label, 1);
  }
  label->setText(QString::fromStdString(notice));
  label->setToolTip(label->text());
  prompts_.Message(notice);
}

TFInterface::~TFInterface() {
  playbackTimer.Stop();
  // Close the tablature windows (and their models) while the controls they use still exist.
  for (QMdiSubWindow* sub : mdiArea->findChildren<QMdiSubWindow*>()) {
    disconnect(sub, nullptr, this, nullptr);
    delete sub;
  }
}

void TFInterface::Route(QAction* action, std::function<void()> command) {
  disconnect(action, &QAction::triggered, this, nullptr);
  connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
}

void TFInterface::CreateMenus() {
  auto item = [this](QMenu* menu, const char* name, const char* caption, QKeySequence shortcut, const char* hint,
                     int help, std::function<void()> command) {
    auto* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    if (hint && *hint) action->setStatusTip(QString::fromUtf8(hint));
    action->setProperty("helpContext", help);
    if (command) connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
    return action;
  };
  auto menu = [this](const char* name, const char* caption, const char* hint, int help) {
    QMenu* m = menuBar()->addMenu(QString::fromUtf8(caption));
    m->setObjectName(QString::fromLatin1(name));
    m->menuAction()->setObjectName(QString::fromLatin1(name));
    if (hint && *hint) m->menuAction()->setStatusTip(QString::fromUtf8(hint));
    m->menuAction()->setProperty("helpContext", help);
    m->setToolTipsVisible(false);
    return m;
  };

  QMenu* file = menu("Fichier1", "&Fichier", "gestion des fichiers Sonavel/HTML", 1009);
  item(file, "Nouveau1", "&Nouveau", QKeySequence(Qt::CTRL | Qt::Key_N), "Nouveau fichier au format Sonavel/HTML",
       1009, [this] { newTablature(); });
  item(file, "Ouvrir1", "&Ouvrir", QKeySequence(Qt::CTRL | Qt::Key_O),
       "Ouvrir un fichier HTML contenant une table Sonavel", 1009, [this] { openTablature(true); });
  documentActions_ << item(file, "Enregistrer1", "&Enregistrer", QKeySequence(Qt::CTRL | Qt::Key_E), "enregistrer le travail en HTML",
       1009, [this] { save(); });
  documentActions_ << item(file, "Enregistrersous1", "Enregistrer &sous", QKeySequence(Qt::CTRL | Qt::Key_S),
       "Enregistrer le fichier sous un autre nom", 1009, [this] { saveAs(); });
  documentActions_ << item(file, "Fermer1", "&Fermer", QKeySequence(Qt::CTRL | Qt::Key_F4), "", 1009,
                           [this] { closeTablature(); });
  documentActions_ << item(file, "ToutFermer1", "&Tout Fermer", {}, "", 1009, [this] { closeAllTablatures(); });
  file->addSeparator()->setObjectName("N3");
  item(file, "Quitter1", "&Quitter", {}, "As-tu enregistré ton travail ?", 1000, [this] { quit(); });

  // The Edit menu's commands change the shape of the active tablature.
  editMenu_ = menu("Musique1", "&Edition", "insersion et suppression des voix et des colonnes", 1007);
  QMenu* add = editMenu_->addMenu(QStringLiteral("&ajouter"));
  add->menuAction()->setObjectName("ajouter1");
  actions_.addColumn = item(add, "temps1", "&colonne", QKeySequence(Qt::SHIFT | Qt::Key_T), "", 1007, nullptr);
  actions_.addVoice = item(add, "voix1", "&voix", QKeySequence(Qt::SHIFT | Qt::Key_V), "", 1007, nullptr);
  QMenu* insert = editMenu_->addMenu(QStringLiteral("&insérer"));
  insert->menuAction()->setObjectName("insrer1");
  actions_.insertColumn =
      item(insert, "temps2", "&colonne", QKeySequence(Qt::CTRL | Qt::Key_T), "", 1007, nullptr);
  actions_.insertVoice = item(insert, "voix2", "&voix", QKeySequence(Qt::CTRL | Qt::Key_L), "", 1007, nullptr);
  QMenu* remove = editMenu_->addMenu(QStringLiteral("&supprimer"));
  remove->menuAction()->setObjectName("supprimer1");
  actions_.deleteColumn =
      item(remove, "temps3", "&colonne", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_T), "", 1007, nullptr);
  actions_.deleteVoice =
      item(remove, "voix3", "&voix", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_V), "", 1007, nullptr);
  actions_.addSeveral =
      item(editMenu_, "plusieurs1", "par &lot", {}, "ajouter plusieus lignes et/ou colonnes", 1007, nullptr);
  editMenu_->addSeparator()->setObjectName("N2");
  actions_.fillEmptyCells = item(editMenu_, "signedanslescellulesvides1", "= dans toutes les cellules vides",
       QKeySequence(Qt::CTRL | Qt::Key_Equal), "placer un = dans toutes les cellules vides", 1007, nullptr);
  actions_.resolveColumns = item(editMenu_, "rsoudrelescolonnes1", "&résoudre les colonnes =", {},
       "ajout à la précédente de toute colonne entièrement =", 1007, nullptr);
  editMenu_->addSeparator()->setObjectName("N1");
  actions_.checkSyntax = item(editMenu_, "vrifierlasyntaxe1", "&vérifier la syntaxe", {}, "", 0, nullptr);

  QMenu* midi = menu("MIDI1", "&MIDI", "Conversion HTML - MIDI", 1000);
  actions_.importMidi =
      item(midi, "Ouvrir2", "&Ouvrir", {}, "Convertir un fichier MIDI en HTML", 1009, nullptr);
  actions_.exportMidi =
      item(midi, "Enregistrer2", "&Enregistrer", {}, "Convertir un fichier HTML en fichier MIDI", 1009, nullptr);
  actions_.renderAudio = item(midi, "Enregistrerenaudio1", "Enregistrer en &audio", {},
                              "Convertir la tablature en fichier audio WAV", 1009, nullptr);
  actions_.saveScale = item(midi, "Enregistrerlagamme1", "Enregistrer la &gamme (.scl)", {},
                             "Enregistrer les hauteurs exactes de la tablature en fichier Scala", 1009, nullptr);
  documentActions_ << actions_.exportMidi << actions_.renderAudio << actions_.saveScale;

  QMenu* options = menu("Options1", "&Options", "", 1000);
  QAction* toolbar = actions_.editToolbar = item(options, "Barredoutilsddition1", "&Barre d'outils d'édition", {},
                          "présence ou non de la barre d'outils", 1013, nullptr);
  toolbar->setCheckable(true);
  toolbar->setChecked(true);
  QAction* extension = actions_.fileType = item(options, "extensionsnv1", "extension .snv", {}, "", 1009, nullptr);
  extension->setCheckable(true);
  extension->setChecked(true);

  windowMenu_ = menu("Fentres1", "Fenê&tres", "", 1000);
  documentActions_ << item(windowMenu_, "cascade1", "&cascade", {}, "", 1000,
                           [this] { mdiArea->cascadeSubWindows(); });
  documentActions_ << item(windowMenu_, "mosaque1", "&mosaïque", {}, "", 1000, [this] { TileHorizontally(*mdiArea); });
  documentActions_ << item(windowMenu_, "rorganiserlesicnes1", "&réorganiser les icônes", {}, "", 1000, [this] {
    // Minimised windows go back to a row at the bottom of the frame.
    int x = 0;
    for (QMdiSubWindow* sub : mdiArea->subWindowList()) {
      if (!sub->isMinimized()) continue;
      sub->move(x, mdiArea->viewport()->height() - sub->height());
      x += sub->width();
    }
  });
  documentActions_ << item(windowMenu_, "toutrduire1", "&tout réduire", {}, "", 1000, [this] {
    const QList<TFGrille*> windows = TablatureWindows();
    for (int i = static_cast<int>(windows.size()) - 1; i >= 0; --i) windows[i]->parentWidget()->showMinimized();
  });
  actions_.pitchView = item(windowMenu_, "hauteursexactes1", "&hauteurs exactes", {},
                            "la hauteur exacte de chaque note sous la grille, et le treillis de la colonne", 1000,
                            [this] { ShowPitchViews(actions_.pitchView->isChecked()); });
  actions_.pitchView->setCheckable(true);
  windowMenu_->addSeparator();
  connect(windowMenu_, &QMenu::aboutToShow, this, &TFInterface::UpdateWindowMenu);

  QMenu* help = menu("Aide1", "&Aide", "", 1000);
  item(help, "Sommaire1", "&Sommaire", {}, "", 1000, [this] { ShowHelpTopic(1000); });
  item(help, "Index1", "&Index", {}, "", 1000, [this] { ShowHelpTopic(0); });
  item(help, "Thorie1", "&Théorie", {}, "", 1010, [this] { ShowHelpTopic(1010); });
  item(help, "Syntaxe1", "&Syntaxe", {}, "", 1005, [this] { ShowHelpTopic(1005); });
  item(help, "Pratique1", "&Pratique", {}, "", 1011, [this] { ShowHelpTopic(1011); });
  item(help, "Apropos1", "&A propos", {}, "", 1000, [this] { about(); });
}

void TFInterface::RunCommand(const std::function<void()>& command) {
  try {
    command();
  } catch (const std::exception& error) {
    prompts_.Message(error.what());
  }
}

TFGrille* TFInterface::ActiveTablatureWindow() const {
  QMdiSubWindow* sub = mdiArea->currentSubWindow();
  auto* window = sub ? qobject_cast<TFGrille*>(sub->widget()) : nullptr;
  return window && !window->Closed() ? window : nullptr;
}

TConsort* TFInterface::ActiveConsort() const {
  TFGrille* window = ActiveTablatureWindow();
  return window ? window->Consort.get() : nullptr;
}

QList<TFGrille*> TFInterface::TablatureWindows() const {
  QList<TFGrille*> windows;
  const QList<QMdiSubWindow*> subs = mdiArea->subWindowList(QMdiArea::ActivationHistoryOrder);
  for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
    auto* window = qobject_cast<TFGrille*>((*it)->widget());
    if (window && !window->Closed()) windows.push_back(window);
  }
  return windows;
}

void TFInterface::updateMenus() {
  const bool any = !TablatureWindows().isEmpty();
  for (QAction* action : documentActions_) action->setEnabled(any);
  editMenu_->menuAction()->setEnabled(any);
  editMenu_->setEnabled(any);
  UpdateWindowMenu();
}

void TFInterface::UpdateWindowMenu() {
  for (QAction* entry : windowEntries_) {
    windowMenu_->removeAction(entry);
    entry->deleteLater();
  }
  windowEntries_.clear();
  const TFGrille* active = ActiveTablatureWindow();
  int number = 1;
  for (QMdiSubWindow* sub : mdiArea->subWindowList()) {
    auto* window = qobject_cast<TFGrille*>(sub->widget());
    if (!window || window->Closed()) continue;
    const QString caption = number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(window->windowTitle())
                                        : QStringLiteral("%1 %2").arg(number).arg(window->windowTitle());
    QAction* entry = windowMenu_->addAction(caption);
    entry->setCheckable(true);
    entry->setChecked(window == active);
    connect(entry, &QAction::triggered, this, [this, sub] { mdiArea->setActiveSubWindow(sub); });
    windowEntries_.push_back(entry);
    ++number;
  }
}

void TFInterface::WindowActivated(QMdiSubWindow* sub) {
  if (sub) {
    auto* window = qobject_cast<TFGrille*>(sub->widget());
    if (window && !window->Closed() && window != lastActivated_) {
      lastActivated_ = window;
      RunCommand([window] { window->windowActivated(); });
    }
  }
  updateMenus();
}

TFGrille* TFInterface::CreateTablatureWindow() {
  auto* window = new TFGrille(*this, openFileName_.toStdString());
  const int index = static_cast<int>(mdiArea->subWindowList().size());
  QMdiSubWindow* sub = mdiArea->addSubWindow(window);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  // Cascaded within the visible workspace, each title bar in view.
  const QSize workspace = mdiArea->viewport()->size();
  sub->setGeometry(CascadePlace(workspace, QSize(std::max(480, workspace.width() * 3 / 4), 240), index));
  connect(sub, &QObject::destroyed, this, [this, window] {
    if (lastActivated_ == window) lastActivated_ = nullptr;
    updateMenus();
  });
  connect(window, &QWidget::windowTitleChanged, this, &TFInterface::UpdateWindowMenu);
  sub->show();
  mdiArea->setActiveSubWindow(sub);
  // The first activation makes the model, even when the frame is not the active window.
  if (!window->Consort) {
    lastActivated_ = window;
    window->windowActivated();
  }
  updateMenus();
  return window;
}

void TFInterface::ShowTablatureSettings(TFGrille& window, bool newModel) {
  if (newModel) {
    pythagoreanButton->setChecked(false);
  } else {
    ShowTablatureSettingsAgain(window);
  }
}

void TFInterface::ShowTablatureSettingsAgain(TFGrille& window) {
  TConsort& consort = *window.Consort;
  glissSpeedChanged();
  consort.SetGlissStep(glissStep_);
  // Putting the tablature's own tempo and instrument back on the controls changes nothing in it.
  const bool modified = consort.Modified;
  if (consort.BeatMs > 0) {
    const QSignalBlocker block(tempoSlider);
    tempoSlider->setValue(window.TempoPosition());
  }
  tempoChanged();
  {
    const QSignalBlocker block(instrumentEdit);
    instrumentEdit->SetValeur(window.Instrument);
  }
  instrumentChanged();
  consort.Modified = modified;
  consort.CheckSyntax(false);
}

void TFInterface::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (firstActivation_) {
    QTimer::singleShot(0, this, &TFInterface::firstShown);
    // Once the window manager has framed the window, its real frame is known: the status bar must
    // be on the screen too. The frame may come a little after the window shows.
    for (int delay : {0, 400}) QTimer::singleShot(delay, this, &TFInterface::KeepOnScreen);
  }
}

void TFInterface::KeepOnScreen() {
  if (isMaximized() || isFullScreen() || !isVisible()) return;
  const QScreen* screen = this->screen();
  if (!screen) return;
  const QRect place = FitWithFrame(geometry(), screen->availableGeometry(), WindowFrame(*this));
  if (place != geometry()) setGeometry(place);
}

void TFInterface::firstShown() {
  if (!firstActivation_) return;
  firstActivation_ = false;
  if (!arguments_.isEmpty()) {
    openFileName_ = arguments_.front();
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
  for (int i = static_cast<int>(windows.size()) - 1; i >= 0; --i) windows[i]->parentWidget()->close();
  updateMenus();
}

void TFInterface::quit() { close(); }

void TFInterface::closeEvent(QCloseEvent* event) {
  const QList<TFGrille*> windows = TablatureWindows();
  for (TFGrille* window : windows) {
    if (!window->maybeSave()) {
      event->ignore();
      return;
    }
  }
  for (TFGrille* window : windows) window->closeWithoutAsking();
  playbackTimer.Stop();
  finishClosing();
  event->accept();
}

void TFInterface::about() {
  aboutDialog_->LVersionMIDI->setText(QStringLiteral("1.24"));
  aboutDialog_->LVersionInterf->setText(QStringLiteral("1.0.4.3"));
  aboutDialog_->exec();
}

}  // namespace sonavel
