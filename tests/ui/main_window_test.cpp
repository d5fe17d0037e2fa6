// The main window: menus, updateMenus, New, Open, the first activation, closing and quitting.
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "midi/devices/fluidsynth/fluidsynth_backend.h"
#include "ui_fixture.h"

namespace sonavel::testing {
namespace {

using MainWindowTest = UiTest;

// The actions expected disabled while no tablature is open and enabled once one is; each is looked
// up by object name, so a renamed action fails the lookup rather than the state check.
const char* const WindowCommands[] = {"Fermer1",  "ToutFermer1",         "Enregistrer1", "Enregistrersous1",
                                      "cascade1", "mosaque1", "rorganiserlesicnes1", "toutrduire1",
                                      "Enregistrer2", "Enregistrerenaudio1", "Enregistrerlagamme1",
                                      "Exporterlapartition1"};
// Actions expected enabled whether or not a tablature window exists, checked in both states by the
// updateMenus test.
const char* const AlwaysEnabled[] = {"Nouveau1", "Ouvrir1", "Quitter1", "Ouvrir2", "Barredoutilsddition1",
                                     "extensionsnv1", "Sommaire1", "Index1", "Apropos1"};

// Each row gives an action's object name, its caption with the & mnemonic, its shortcut, its
// status tip and its helpContext property; an empty QKeySequence means no shortcut is expected,
// and an empty hint means no status tip.
TEST_F(MainWindowTest, MenuItemsHaveTheirCaptionsShortcutsHintsAndHelp) {
  struct Item {
    const char* name;
    const char* caption;
    QKeySequence shortcut;
    const char* hint;
    int help;
  } items[] = {
      {"Nouveau1", "&Nouveau", QKeySequence("Ctrl+N"), "Nouveau fichier au format Sonavel/HTML", 1009},
      {"Ouvrir1", "&Ouvrir", QKeySequence("Ctrl+O"), "Ouvrir un fichier HTML contenant une table Sonavel", 1009},
      {"Enregistrer1", "&Enregistrer", QKeySequence("Ctrl+E"), "enregistrer le travail en HTML", 1009},
      {"Enregistrersous1", "Enregistrer &sous", QKeySequence("Ctrl+S"), "Enregistrer le fichier sous un autre nom",
       1009},
      {"Fermer1", "&Fermer", QKeySequence("Ctrl+F4"), "", 1009},
      {"ToutFermer1", "&Tout Fermer", {}, "", 1009},
      {"Quitter1", "&Quitter", {}, "As-tu enregistré ton travail ?", 1000},
      {"Musique1", "&Edition", {}, "insersion et suppression des voix et des colonnes", 1007},
      {"temps1", "&colonne", QKeySequence("Shift+T"), "", 1007},
      {"temps2", "&colonne", QKeySequence("Ctrl+T"), "", 1007},
      {"voix2", "&voix", QKeySequence("Ctrl+L"), "", 1007},
      {"temps3", "&colonne", QKeySequence("Ctrl+Alt+T"), "", 1007},
      {"MIDI1", "&MIDI", {}, "Conversion HTML - MIDI", 1000},
      {"Ouvrir2", "&Ouvrir", {}, "Convertir un fichier MIDI en HTML", 1009},
      {"Enregistrer2", "&Enregistrer", {}, "Convertir un fichier HTML en fichier MIDI", 1009},
      {"Enregistrerenaudio1", "Enregistrer en &audio", {}, "Convertir la tablature en fichier audio WAV", 1009},
      {"Enregistrerlagamme1", "Enregistrer la &gamme (.scl)", {},
       "Enregistrer les hauteurs exactes de la tablature en fichier Scala", 1009},
      {"Exporterlapartition1", "Exporter la partition (MusicXML)", {},
       "Exporter la partition des voix : hauteurs exactes, altérations de Helmholtz-Ellis", 1009},
      {"Barredoutilsddition1", "&Barre d'outils d'édition", {}, "présence ou non de la barre d'outils", 1013},
      {"extensionsnv1", "extension .snv", {}, "", 1009},
      {"Fentres1", "Fenê&tres", {}, "", 1000},
      {"cascade1", "&cascade", {}, "", 1000},
      {"mosaque1", "&mosaïque", {}, "", 1000},
      {"rorganiserlesicnes1", "&réorganiser les icônes", {}, "", 1000},
      {"toutrduire1", "&tout réduire", {}, "", 1000},
      {"Aide1", "&Aide", {}, "", 1000},
      {"Thorie1", "&Théorie", {}, "", 1010},
      {"Syntaxe1", "&Syntaxe", {}, "", 1005},
      {"Pratique1", "&Pratique", {}, "", 1011},
      {"Apropos1", "&A propos", {}, "", 1000},
  };
  // ASSERT_NE stops the test before a missing action is dereferenced, and every expectation
  // carries the object name so a failure says which row broke.
  for (const Item& item : items) {
    QAction* action = main_->findChild<QAction*>(QString::fromLatin1(item.name));
    ASSERT_NE(action, nullptr) << item.name;
    EXPECT_EQ(action->text(), QString::fromUtf8(item.caption)) << item.name;
    EXPECT_EQ(action->shortcut(), item.shortcut) << item.name;
    EXPECT_EQ(action->statusTip(), QString::fromUtf8(item.hint)) << item.name;
    EXPECT_EQ(action->property("helpContext").toInt(), item.help) << item.name;
  }
  // Only these two actions are checked for checkability; the test says nothing of the others.
  EXPECT_TRUE(main_->findChild<QAction*>("Barredoutilsddition1")->isCheckable());
  EXPECT_TRUE(main_->findChild<QAction*>("extensionsnv1")->isCheckable());
  EXPECT_EQ(main_->windowTitle(), "Sonavel");
}

// The lambda checks all three groups at once: the window commands and the Musique1 menu follow the
// flag, while the AlwaysEnabled actions stay enabled either way.
TEST_F(MainWindowTest, UpdateMenusEnablesTheWindowCommandsExactlyWhileATablatureIsOpen) {
  auto expectWindowCommands = [this](bool enabled) {
    for (const char* name : WindowCommands) EXPECT_EQ(main_->findChild<QAction*>(QString::fromLatin1(name))->isEnabled(), enabled) << name;
    EXPECT_EQ(main_->findChild<QAction*>("Musique1")->isEnabled(), enabled);
    for (const char* name : AlwaysEnabled) EXPECT_TRUE(main_->findChild<QAction*>(QString::fromLatin1(name))->isEnabled()) << name;
  };
  expectWindowCommands(false);
  TFGrille* window = New("4", "2");
  ASSERT_NE(window, nullptr);
  expectWindowCommands(true);
  // Marking the tablature saved first means closing asks no question, so the close goes through
  // without a scripted answer; Settle runs before the window list is checked.
  window->Consort()->MarkSaved();
  main_->closeTablature();
  Settle();
  EXPECT_TRUE(main_->TablatureWindows().isEmpty());
  expectWindowCommands(false);
}

// New takes the column count, then the voice count: 5 columns and 3 voices give 4 rows, the extra
// row 0 being the one that holds the durations in the other tests' Rows.
TEST_F(MainWindowTest, NewMakesAnEmptyTablatureOfTheDialogsSize) {
  TFGrille* window = New("5", "3");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(SizeDialogOf(*main_)->windowTitle(), "Nouvelle tablature");
  EXPECT_EQ(window->Grid()->ColCount(), 5);
  EXPECT_EQ(window->Grid()->RowCount(), 4);
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 5; ++col) EXPECT_EQ(window->Grid()->Cell(col, row), "");
  }
  EXPECT_EQ(window->Caption(), "SansNom");
  EXPECT_EQ(window->FileName(), "SansNom");
  // Nothing typed: not modified, and it closes without a question.
  EXPECT_FALSE(window->Consort()->IsModified());
  EXPECT_FALSE(window->isWindowModified());
  EXPECT_TRUE(window->Grid()->isVisible());
  // The mute list has one entry per voice, here 3.
  EXPECT_EQ(MuteListOf(window)->count(), 3);
  // It plays at the tempo the bar shows.
  EXPECT_EQ(window->Consort()->BeatMs(), (200 - TempoSliderOf(*main_)->value() + 1) * 10);
}

// Asking for 40 voices yields 17 rows, that is 16 voices plus row 0; a cancelled size dialog
// returns nullptr and leaves the window count at one.
TEST_F(MainWindowTest, NewHoldsAtMostSixteenVoicesAndCancelMakesNothing) {
  TFGrille* window = New("2", "40");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Grid()->RowCount(), 17);
  EXPECT_EQ(New("2", "3", false), nullptr);
  EXPECT_EQ(main_->TablatureWindows().size(), 1);
}

// OpenSmall writes SmallTablature under the given name and opens it; the expectations below give
// that file's contents: 3 columns, 3 rows, E-1 at column 1 of row 2, measure 3/4, tempo position
// 101 and instrument 20.
TEST_F(MainWindowTest, OpenFillsTheWindowFromTheFile) {
  TFGrille* window = OpenSmall("piece.snv");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Caption(), "Sonavel - piece.snv");
  EXPECT_EQ(window->FileName(), "piece.snv");
  EXPECT_EQ(window->Folder(), (dir_.path() + "/").toStdString());
  EXPECT_EQ(window->Grid()->ColCount(), 3);
  EXPECT_EQ(window->Grid()->RowCount(), 3);
  EXPECT_EQ(window->Grid()->Cell(1, 2), "E-1");
  EXPECT_EQ(window->MeasureLine(), "3/4");
  EXPECT_EQ(TempoSliderOf(*main_)->value(), 101);
  EXPECT_EQ(window->Consort()->BeatMs(), 1000);
  EXPECT_EQ(InstrumentEditOf(*main_)->Valeur(), 20);
  EXPECT_EQ(window->Instrument(), 20);
  EXPECT_FALSE(window->Consort()->IsModified());
  // Once loading ends, the progress gauge is hidden and no override cursor is left set.
  EXPECT_FALSE(ProgressGaugeOf(*main_)->isVisible());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// addColumn makes the first window modified and takes it from 3 to 4 columns; that count of 4 then
// shows the window was brought forward rather than read again from disk.
TEST_F(MainWindowTest, OpeningAFileAlreadyOpenActivatesItsWindow) {
  TFGrille* first = OpenSmall("piece.snv");
  ASSERT_NE(first, nullptr);
  main_->addColumn();
  ASSERT_TRUE(first->Consort()->IsModified());
  TFGrille* other = OpenSmall("other.snv");
  ASSERT_NE(other, first);
  EXPECT_EQ(main_->ActiveTablatureWindow(), other);
  // The same file, by another spelling of its path: its window comes forward, changes kept.
  main_->SetOpenDialogFileName(dir_.path() + "/./piece.snv");
  main_->RunCommand([this] { main_->openTablature(false); });
  EXPECT_EQ(main_->TablatureWindows().size(), 2);
  EXPECT_EQ(main_->ActiveTablatureWindow(), first);
  EXPECT_TRUE(first->Consort()->IsModified());
  EXPECT_EQ(first->Grid()->ColCount(), 4);
  EXPECT_TRUE(prompts_.AskedList().empty());
}

// The sub-window's modified mark follows the tablature: set by an edit, cleared by undoing back to
// the saved state, and cleared again by a successful save.
TEST_F(MainWindowTest, TheTitleBarShowsTheModifiedMark) {
  TFGrille* window = OpenSmall("piece.snv");
  ASSERT_NE(window, nullptr);
  auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget());
  ASSERT_NE(sub, nullptr);
  EXPECT_FALSE(sub->isWindowModified());
  main_->addColumn();
  EXPECT_TRUE(sub->isWindowModified());
  EXPECT_TRUE(window->isWindowModified());
  window->History()->undo();
  EXPECT_FALSE(sub->isWindowModified());
  main_->addColumn();
  dialogs_.Script(FileChoice{Path("saved.snv"), 0});
  ASSERT_TRUE(window->save());
  EXPECT_FALSE(sub->isWindowModified());
  EXPECT_EQ(window->Caption(), "Sonavel - piece.snv");
}

// With no scripted answer the file dialog counts as cancelled: one request is recorded, with its
// title, and no window opens.
TEST_F(MainWindowTest, OpenDialogCancelledOrFileMissing) {
  main_->openTablature(true);  // no scripted answer: cancelled
  ASSERT_EQ(dialogs_.Requests().size(), 1u);
  EXPECT_EQ(dialogs_.Requests()[0].Title, "ouvrir un fichier HTML");
  EXPECT_TRUE(main_->TablatureWindows().isEmpty());

  // A path that does not exist gives exactly one message naming the path and the reason, and the
  // gauge is hidden afterwards.
  const QString missing = Path("absent.snv");
  dialogs_.Script(FileChoice{missing, 0});
  main_->RunCommand([this] { main_->openTablature(true); });
  EXPECT_TRUE(main_->TablatureWindows().isEmpty());
  ASSERT_EQ(prompts_.Texts().size(), 1u);
  EXPECT_EQ(prompts_.Texts()[0], "Ne peut ouvrir le fichier " + missing.toStdString() + " : fichier ou dossier introuvable");
  EXPECT_FALSE(ProgressGaugeOf(*main_)->isVisible());
}

// The hint is doubled with a space until its pixel width reaches the bar's width, so the test
// holds whatever the bar's width is; a short message must clear the tooltip again.
TEST_F(MainWindowTest, HintsTooLongForTheStatusBarShowWholeAsTooltips) {
  // A hint wider than the bar, whatever the width the frame's controls leave it.
  QString hint = main_->findChild<QAction*>("Ouvrir1")->statusTip();
  while (main_->statusBar()->fontMetrics().horizontalAdvance(hint) < main_->statusBar()->width()) hint += " " + hint;
  main_->statusBar()->showMessage(hint);
  EXPECT_EQ(main_->statusBar()->toolTip(), hint);
  main_->statusBar()->showMessage(QStringLiteral("court"));
  EXPECT_EQ(main_->statusBar()->toolTip(), "");
}

// The page has a Tempo entry of 50 but no signature; once the question is declined, the slider
// keeps the open tablature's tempo and that tablature stays active and unmodified.
TEST_F(MainWindowTest, DecliningTheSignatureQuestionOpensNoWindow) {
  TFGrille* open = OpenSmall("piece.snv");
  ASSERT_NE(open, nullptr);
  const int tempo = TempoSliderOf(*main_)->value();
  prompts_.Script(Answer::No);
  Open(Write("page.html", "<DL><DT>Tempo<DD>50</DL><TABLE><TR><TH>1</TH></TR><TR><TD>A</TD></TR></TABLE>"));
  EXPECT_EQ(prompts_.Texts(), std::vector<std::string>{"Signature introuvable. Continuer ?"});
  EXPECT_EQ(main_->TablatureWindows().size(), 1);
  EXPECT_EQ(main_->ActiveTablatureWindow(), open);
  EXPECT_EQ(TempoSliderOf(*main_)->value(), tempo);
  EXPECT_FALSE(open->Consort()->IsModified());
  EXPECT_FALSE(ProgressGaugeOf(*main_)->isVisible());
  // Answered Oui, the page opens as a tablature.
  prompts_.Script(Answer::Yes);
  // The same page, with Yes scripted, opens in a window of its own, its single cell read as A.
  TFGrille* page = Open(Path("page.html"));
  ASSERT_NE(page, open);
  EXPECT_EQ(page->Grid()->Cell(0, 1), "A");
}

// Only the first command-line argument is opened, and without any file dialog; a second firstShown
// call must open nothing more.
TEST_F(MainWindowTest, FirstActivationOpensTheFirstArgumentOnly) {
  const QString first = Write("first.snv", SmallTablature);
  const QString second = Write("second.snv", SmallTablature);
  main_->SetArguments({first, second});
  main_->firstShown();
  ASSERT_EQ(main_->TablatureWindows().size(), 1);
  EXPECT_EQ(main_->TablatureWindows()[0]->FileName(), "first.snv");
  EXPECT_TRUE(dialogs_.Requests().empty());
  main_->firstShown();  // later activations open nothing
  EXPECT_EQ(main_->TablatureWindows().size(), 1);
}

// Emitting aboutToShow makes the menu list the windows; entries are numbered &1, &2 in opening
// order, and only actions whose text contains "Sonavel - " are counted.
TEST_F(MainWindowTest, WindowMenuListsTheOpenWindows) {
  OpenSmall("a.snv");
  OpenSmall("b.snv");
  auto* menu = main_->findChild<QMenu*>("Fentres1");
  ASSERT_NE(menu, nullptr);
  emit menu->aboutToShow();
  QStringList entries;
  for (QAction* action : menu->actions()) {
    if (action->text().contains("Sonavel - ")) entries << action->text();
  }
  EXPECT_EQ(entries, (QStringList{"&1 Sonavel - a.snv", "&2 Sonavel - b.snv"}));
}

// Three cases in turn: Annuler on a modified window, Non after a further edit, and an unchanged
// window that asks nothing.
TEST_F(MainWindowTest, CloseQuestionAnswers) {
  // Annuler keeps the window; Non closes it without saving; unchanged asks nothing.
  TFGrille* window = OpenSmall("keep.snv");
  window->Consort()->MarkModified();
  prompts_.Script(Answer::Cancel);
  main_->closeTablature();
  // The question names the file and uses Yes/No/Cancel buttons in a warning prompt.
  ASSERT_EQ(prompts_.Texts(), std::vector<std::string>{"Enregistrer la tablature keep.snv avant de quitter ?"});
  EXPECT_EQ(prompts_.AskedList()[0].Choices, Buttons::YesNoCancel);
  EXPECT_EQ(prompts_.AskedList()[0].Kind, PromptKind::Warning);
  EXPECT_EQ(main_->TablatureWindows().size(), 1);

  // After Non, the file on disk must still equal SmallTablature byte for byte: the edit in cell B
  // is not written.
  window->Grid()->SetCell(0, 1, "B");
  prompts_.Script(Answer::No);
  main_->closeTablature();
  Settle();
  EXPECT_TRUE(main_->TablatureWindows().isEmpty());
  EXPECT_EQ(Read("keep.snv"), QByteArray(SmallTablature));

  prompts_.Clear();
  OpenSmall("plain.snv");
  main_->closeTablature();
  Settle();
  EXPECT_TRUE(prompts_.Texts().empty());
  EXPECT_TRUE(main_->TablatureWindows().isEmpty());
}

// The window is made modified through EditCell, so the edit goes through the history; each of the
// three rounds scripts Yes to the close question.
TEST_F(MainWindowTest, YesToTheCloseQuestionClosesOnlyOnceSaved) {
  TFGrille* window = New("2", "1");
  window->Grid()->SetCell(0, 0, "1");
  window->EditCell(QStringLiteral("la note"), [window] { window->Grid()->SetCell(0, 1, "A"); });
  // Oui, then the save dialog is cancelled: the window stays, still modified.
  prompts_.Script(Answer::Yes);
  main_->closeTablature();
  ASSERT_EQ(main_->TablatureWindows().size(), 1);
  EXPECT_TRUE(window->Consort()->IsModified());
  // With no scripted file choice, the save dialog, titled Enregistrer, counts as cancelled, and
  // the window stays modified.
  ASSERT_EQ(dialogs_.Requests().size(), 1u);
  EXPECT_EQ(dialogs_.Requests()[0].Title, "Enregistrer");

  // Oui, then the file cannot be written: the window stays, and says why.
  prompts_.Clear();
  prompts_.Script(Answer::Yes);
  // The folder does not exist, so the save fails; prompt 0 is the close question and prompt 1 the
  // creation error.
  dialogs_.Script(FileChoice{Path("no-such-folder/air.snv"), 0});
  main_->closeTablature();
  ASSERT_EQ(main_->TablatureWindows().size(), 1);
  EXPECT_TRUE(window->Consort()->IsModified());
  ASSERT_EQ(prompts_.Texts().size(), 2u);
  EXPECT_EQ(prompts_.Texts()[1], "Ne peut créer le fichier " + PathStd("no-such-folder/air.snv") + " : fichier ou dossier introuvable");

  // Oui, and the save completes: the window closes.
  prompts_.Script(Answer::Yes);
  // "air" is typed without an extension, and the file is written as air.snv; its row holds A in
  // the first column and nothing in the second.
  dialogs_.Script(FileChoice{Path("air"), 0});
  main_->closeTablature();
  Settle();
  EXPECT_TRUE(main_->TablatureWindows().isEmpty());
  EXPECT_TRUE(Read("air.snv").contains("<TR><TD>A</TD><TD></TD></TR>"));
}

// Both windows are modified: Annuler on the first question stops the quit, so only one question is
// asked; then Non twice closes both windows and hides the main window.
TEST_F(MainWindowTest, QuitAsksEveryWindowAndAnnulerCancelsIt) {
  TFGrille* first = OpenSmall("one.snv");
  TFGrille* second = OpenSmall("two.snv");
  first->Consort()->MarkModified();
  second->Consort()->MarkModified();
  prompts_.Script(Answer::Cancel);
  main_->quit();
  EXPECT_TRUE(main_->isVisible());
  EXPECT_EQ(main_->TablatureWindows().size(), 2);
  EXPECT_EQ(prompts_.Texts().size(), 1u);  // the first refusal ends the exit

  prompts_.Clear();
  prompts_.Script(Answer::No);
  prompts_.Script(Answer::No);
  main_->quit();
  EXPECT_FALSE(main_->isVisible());
  EXPECT_EQ(prompts_.Texts().size(), 2u);
}

// Only the modified window asks; its Annuler keeps it, while the two unchanged windows close
// without a question.
TEST_F(MainWindowTest, CloseAllClosesEveryWindowThatAgrees) {
  TFGrille* keep = OpenSmall("keep.snv");
  OpenSmall("go.snv");
  OpenSmall("also.snv");
  keep->Consort()->MarkModified();
  prompts_.Script(Answer::Cancel);
  main_->closeAllTablatures();
  Settle();
  ASSERT_EQ(main_->TablatureWindows().size(), 1);
  EXPECT_EQ(main_->TablatureWindows()[0], keep);
}

TEST_F(MainWindowTest, ReactivationPutsTheTablaturesOwnTempoAndInstrumentBackWithoutMarkingIt) {
  TFGrille* a = OpenSmall("a.snv");  // tempo 101, instrument 20
  TFGrille* b = New("2", "2");
  TempoSliderOf(*main_)->setValue(150);
  InstrumentEditOf(*main_)->SetValeur(40);
  EXPECT_EQ(b->Instrument(), 40);
  // Position 150 gives (200 - 150 + 1) * 10 = 510 ms, and the instrument edit applies to the
  // active tablature b.
  EXPECT_EQ(b->Consort()->BeatMs(), 510);

  backend_->Clear();
  Activate(a);
  EXPECT_EQ(TempoSliderOf(*main_)->value(), 101);
  // Position 101 is a 1000 ms beat, so the label shows 60 beats a minute.
  EXPECT_EQ(TempoLabelOf(*main_)->text(), "T° 60");
  EXPECT_EQ(InstrumentEditOf(*main_)->Valeur(), 20);
  EXPECT_FALSE(a->Consort()->IsModified());
  // The instrument goes to the re-activated tablature's voices.
  EXPECT_EQ(CountStatus(0xC0), 1);
  EXPECT_EQ(CountStatus(0xC1), 1);

  Activate(b);
  EXPECT_EQ(TempoSliderOf(*main_)->value(), 150);
  EXPECT_EQ(InstrumentEditOf(*main_)->Valeur(), 40);
}

// Building the main window on this backend must report MidiBusyMessage as its only prompt.
TEST_F(MainWindowTest, UnusableMidiOutputIsReported) {
  auto backend = std::make_unique<RecordingBackend>(1, 7);
  TMidi busy(std::move(backend));
  busy.OpenDevice();
  ScriptedPrompts prompts;
  ScriptedFileDialogs dialogs;
  TFInterface window(busy, prompts, dialogs, dir_.path());
  EXPECT_EQ(prompts.Texts(), std::vector<std::string>{MidiBusyMessage});
}

// The embedded synthesizer where no sound card opened: it plays on its clock, silently.
class SoundlessSynth : public RecordingBackend {
 public:
  // Reporting Silent is what makes the window say that no audio device opened.
  bool Silent() const override { return true; }
};

// The message is said exactly once at construction, its text is checked word for word, a
// status-bar label shows the short form, and the window stays enabled after events are processed.
TEST_F(MainWindowTest, NoAudioDeviceIsSaidOnceAndShownInTheStatusBar) {
  TMidi soundless(std::make_unique<SoundlessSynth>());
  soundless.OpenDevice();
  ScriptedPrompts prompts;
  ScriptedFileDialogs dialogs;
  TFInterface window(soundless, prompts, dialogs, dir_.path());
  EXPECT_EQ(prompts.Texts(), std::vector<std::string>{NoAudioDeviceMessage});
  EXPECT_EQ(std::string(NoAudioDeviceMessage),
            "Aucun périphérique audio n'a pu être ouvert : rien ne sera entendu. L'édition, l'export MIDI et "
            "l'enregistrement en audio restent possibles ; une autre sortie se choisit par le réglage « sortie » "
            "de la section Midi.");
  auto* notice = window.findChild<QLabel*>("NoAudioDeviceNotice");
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->text(), QStringLiteral("Son : aucun périphérique audio"));
  QCoreApplication::processEvents();
  EXPECT_TRUE(window.isEnabled()) << "the program goes on";
}

// An output whose instruments have something to say once they are loaded, a moment after it opened:
// it says so from a thread of its own, as the synthesizer's loader does.
class SlowToSay : public RecordingBackend {
 public:
  // Joining here keeps the loader thread, which captures this, from outliving the object.
  ~SlowToSay() override {
    if (loader_.joinable()) loader_.join();
  }
  // The notice is stored under the mutex before NoticeWaiting is called from the loader thread, so
  // a reader woken by that call finds it set.
  void SayLater(std::string notice) {
    loader_ = std::thread([this, notice] {
      {
        std::lock_guard lock(mutex_);
        notice_ = notice;
      }
      NoticeWaiting();
    });
  }
  // Exchanging with an empty string hands each notice over once: a second call returns an empty
  // string.
  std::string TakeNotice() override {
    std::lock_guard lock(mutex_);
    return std::exchange(notice_, std::string());
  }

 private:
  std::mutex mutex_;
  std::string notice_;
  std::thread loader_;
};

// Waits, turning the event loop, until done says so or two seconds passed.
template <class Done>
void TurnUntil(const Done& done) {
  // At most 200 waits of 10 ms, about two seconds, ending as soon as done returns true; each wait
  // turns the event loop so queued notices arrive.
  for (int i = 0; i < 200 && !done(); ++i) QTest::qWait(10);
}

// Nothing is prompted while the window is built; the notice comes later from another thread and
// must reach both a prompt and the OutputNotice label.
TEST_F(MainWindowTest, WhatTheOutputSaysOfItsInstrumentsIsSaidOnceAndShownInTheStatusBar) {
  auto output = std::make_unique<SlowToSay>();
  SlowToSay& slow = *output;
  TMidi midi(std::move(output));
  midi.OpenDevice();
  ScriptedPrompts prompts;
  ScriptedFileDialogs dialogs;
  TFInterface window(midi, prompts, dialogs, dir_.path());
  QCoreApplication::processEvents();
  EXPECT_TRUE(prompts.Texts().empty()) << "nothing is known yet when the window opens";
  const std::string said = "Banque de sons /x.sf2 sans mesures d'accord livrées";
  slow.SayLater(said);
  TurnUntil([&] { return !prompts.Texts().empty(); });
  EXPECT_EQ(prompts.Texts(), std::vector<std::string>{said});
  auto* notice = window.findChild<QLabel*>("OutputNotice");
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->text().toStdString(), said);
  // After 600 ms the prompt count must still be one, so the notice is not repeated.
  QTest::qWait(600);
  EXPECT_EQ(prompts.Texts().size(), 1u) << "once";
  EXPECT_TRUE(window.isEnabled());
}

// The embedded synthesizer itself, with a soundfont that cannot be used or is not the default one:
// it still opens, and the window says, once, which soundfont plays instead, or that nothing will
// be heard, or why the sound is uncorrected. The setting is left for the user to change.
TEST_F(MainWindowTest, AnUnusableOrForeignSoundfontIsSaidOnce) {
  // A short file whose expected message calls it damaged; sizeof header - 1 leaves out the
  // string's terminating zero.
  const auto damaged = std::filesystem::path(dir_.path().toStdString()) / "abimee.sf2";
  const char header[] = "RIFF\x10\x00\x00\x00sfbkLIST garbage";
  std::ofstream(damaged, std::ios::binary).write(header, sizeof header - 1);
  const std::string cut = "Ne peut charger la banque de sons " + damaged.string() +
                          " : fichier abîmé : une de ses parties dépasse la fin de la banque";
  struct Case {
    std::string Font;
    std::string Fallback;
    std::string Said;
  };
  // Two cases always run, a damaged font with a usable fallback and two missing fonts; a third
  // runs only where that other soundfont is installed.
  std::vector<Case> cases = {
      {damaged.string(), DefaultSoundFont,
       cut + " ; la banque par défaut " + std::string(DefaultSoundFont) + " est utilisée"},
      {"/nonexistent.sf2", "/nonexistent-too.sf2",
       "Ne peut charger la banque de sons /nonexistent.sf2 : fichier ou dossier introuvable ; rien ne sera entendu"}};
  constexpr const char* kOtherFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
  if (std::filesystem::exists(kOtherFont))
    cases.push_back({kOtherFont, DefaultSoundFont,
                     std::string("Banque de sons ") + kOtherFont +
                         " sans mesures d'accord livrées : chaque instrument sera mesuré à sa première utilisation"});
  for (const auto& c : cases) {
    FluidSynthBackend::Options options;
    options.SoundFont = c.Font;
    options.FallbackSoundFont = c.Fallback;
    // SilentOnly together with an emptied CacheFolder is set for every case, so the no-audio
    // message comes first and the soundfont message second.
    options.SilentOnly = true;
    options.CacheFolder.clear();
    TMidi midi(std::make_unique<FluidSynthBackend>(options));
    // OpenDevice must succeed even when neither soundfont loads.
    ASSERT_TRUE(midi.OpenDevice()) << c.Font;
    ScriptedPrompts prompts;
    ScriptedFileDialogs dialogs;
    TFInterface window(midi, prompts, dialogs, dir_.path());
    // The wait lasts until two prompts have arrived, then 300 ms more so that a repeated message
    // would be caught by the exact comparison.
    TurnUntil([&] { return prompts.Texts().size() >= 2; });
    QTest::qWait(300);
    EXPECT_EQ(prompts.Texts(), (std::vector<std::string>{NoAudioDeviceMessage, c.Said})) << c.Font;
    auto* notice = window.findChild<QLabel*>("OutputNotice");
    ASSERT_NE(notice, nullptr) << c.Font;
    EXPECT_EQ(notice->text().toStdString(), c.Said);
    EXPECT_TRUE(window.isEnabled());
    // The device is closed before the next case builds its own backend.
    midi.CloseDevice();
  }
}

}  // namespace
}  // namespace sonavel::testing
