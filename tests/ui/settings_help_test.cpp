// The settings read at start and written at exit, the registration of the file type from the
// Options menu, and the help window with its topics and F1.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>

#include "commands_fixture.h"
#include "settings/file_type.h"
#include "settings/ini_file.h"
#include "ui/help_window.h"
#include "ui/pitch_pane.h"
#include "ui/tbarredoutils.h"

namespace sonavel::testing {
namespace {

// A main window with a settings file and a desktop data folder of its own.
class SettingsTest : public CommandsTest {
 protected:
  // Points the desktop data folder into the temporary directory, so the file type registration
  // writes only there.
  Environment MakeEnvironment() const override {
    Environment environment = CommandsTest::MakeEnvironment();
    environment.DataHome = PathStd("data");
    return environment;
  }

  std::string IniPath() const { return PathStd("config/sonavel/sonavel.ini"); }
  // The folder is created first because Write does not create missing folders.
  void WriteIni(const QByteArray& text) {
    QDir().mkpath(Path("config/sonavel"));
    Write("config/sonavel/sonavel.ini", text);
  }
  IniFile Ini() const { return IniFile::Load(IniPath()); }
  std::string Get(const char* section, const char* key) const { return Ini().Get(section, key).value_or("<none>"); }
  // The program path passed here appears, quoted, in the Exec line of the desktop entry (see
  // TickingTheExtensionRegistersUntickingRemoves).
  void Start() { main_->ReadSettings(IniFile::Load(IniPath()), IniPath(), "/opt/sonavel/bin/sonavel"); }
  // Quits the program as the Quitter item does.
  void Quit() { EXPECT_TRUE(main_->close()); }
  // Paths of the registration files under the test's own data folder.
  FileTypePaths Desktop() const { return FileTypePaths{PathStd("data")}; }
  bool Registered() const { return QFileInfo::exists(QString::fromStdString(Desktop().DesktopEntry())); }
};

// With no settings file, the first start registers the file type and writes only "installées=1" at
// once. The MIDI instrument is 0, both options are ticked and nothing is asked.
TEST_F(SettingsTest, FirstStartRegistersTheFileTypeOnceWithDefaults) {
  Start();
  EXPECT_TRUE(Registered());
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(Desktop().MimePackage())));
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(Desktop().Icon())));
  // "installées" is written at once, alone.
  EXPECT_EQ(Get("Options", "installées"), "1");
  EXPECT_EQ(Get("Midi", "instrument"), "<none>");
  EXPECT_TRUE(main_->findChild<QAction*>("extensionsnv1")->isChecked());
  EXPECT_TRUE(main_->findChild<QAction*>("Barredoutilsddition1")->isChecked());
  EXPECT_EQ(InstrumentEditOf(*main_)->Valeur(), 0);
  // The MIDI import is on unless the settings turn it off.
  EXPECT_TRUE(main_->ImportEnabled());
  EXPECT_TRUE(prompts_.AskedList().empty());

  // At exit every key is there, in its section, as written; "Dernier" only once a file was opened.
  Quit();
  // The file is read again after the quit, so the checks see what was written at exit.
  const IniFile ini = Ini();
  for (const auto& [section, key] : std::vector<std::pair<const char*, const char*>>{
           {"Midi", "instrument"}, {"Midi", "importation"}, {"Fenêtre", "Haut"}, {"Fenêtre", "Gauche"},
           {"Fenêtre", "Hauteur"}, {"Fenêtre", "Largeur"}, {"Options", "Barre d'outils"}, {"Options", "snv"},
           {"Options", "installées"}}) {
    EXPECT_TRUE(ini.Get(section, key).has_value()) << section << "/" << key;
  }
  // No tablature was opened, so no last folder is stored.
  EXPECT_FALSE(ini.Get("Répertoires", "Dernier").has_value());
  EXPECT_EQ(Get("Midi", "importation"), "1");
  const QByteArray text = Read("config/sonavel/sonavel.ini");
  // If the section is written at all, its header carries the accented name exactly.
  EXPECT_TRUE(text.contains("[Répertoires]") || !text.contains("pertoires"));
  EXPECT_TRUE(text.contains("[Fenêtre]"));
  EXPECT_TRUE(text.contains("Barre d'outils="));
}

// "hauteurs=1" ticks the pitch pane item and shows the pane of a window opened later. Unticking it
// before quitting stores "0".
TEST_F(SettingsTest, ThePitchPaneIsShownAsItWasLeft) {
  WriteIni("[Options]\r\ninstallées=1\r\nhauteurs=1\r\n");
  Start();
  QAction* action = main_->findChild<QAction*>("hauteursexactes1");
  EXPECT_TRUE(action->isChecked());
  TFGrille* window = OpenSmall();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(PitchPaneOf(window)->isVisible());
  action->trigger();
  Quit();
  EXPECT_EQ(Get("Options", "hauteurs"), "0");
}

// The instrument accepts hexadecimal with "0x" or "0X". A non-number gives 0, 300 is clamped to
// 128 and -5 rises to 0. Each round starts again from a new file; "installées=1" keeps every start
// from registering.
TEST_F(SettingsTest, ValuesReadAndWrittenBack) {
  struct Case {
    const char* instrument;
    int expected;
  } cases[] = {{"0x10", 16}, {"0X7f", 127}, {"douze", 0}, {"300", 128}, {"-5", 0}, {"45", 45}};
  for (const Case& c : cases) {
    WriteIni(QByteArray("[Midi]\ninstrument=") + c.instrument + "\nimportation=1\n[Options]\ninstallées=1\n");
    Start();
    EXPECT_EQ(InstrumentEditOf(*main_)->Valeur(), c.expected) << c.instrument;
    EXPECT_TRUE(main_->ImportEnabled()) << c.instrument;
  }
  EXPECT_FALSE(Registered());
  Quit();
  // The last start read 45, and that is what the exit writes back.
  EXPECT_EQ(Get("Midi", "instrument"), "45");
  EXPECT_EQ(Get("Midi", "importation"), "1");
}

// The stored size is applied to the main window. "Barre d'outils=0" unticks the item and hides the
// edit toolbar once firstShown runs, and "snv=0" only unticks its item without touching the
// registration.
TEST_F(SettingsTest, WindowPlaceOptionsAndLastFolderSurviveARestart) {
  WriteIni("[Fenêtre]\nHaut=40\nGauche=30\nHauteur=500\nLargeur=700\n"
           "[Options]\ninstallées=1\nBarre d'outils=0\nsnv=0\n[Répertoires]\nDernier=/srv/partitions/\n");
  Start();
  EXPECT_EQ(main_->size(), QSize(700, 500));
  EXPECT_FALSE(main_->findChild<QAction*>("Barredoutilsddition1")->isChecked());
  EXPECT_FALSE(main_->findChild<QAction*>("extensionsnv1")->isChecked());
  EXPECT_FALSE(Registered());  // "snv" only shows the stored state
  main_->firstShown();
  EXPECT_FALSE(EditToolbarOf(*main_)->isVisible());
  // The open dialog starts in the folder of the last tablature.
  main_->openTablature(true);
  EXPECT_EQ(dialogs_.Requests().back().Folder, "/srv/partitions/");
  Quit();
  EXPECT_EQ(Get("Répertoires", "Dernier"), "/srv/partitions/");
  EXPECT_EQ(Get("Options", "Barre d'outils"), "0");
  EXPECT_EQ(Get("Options", "snv"), "0");
  EXPECT_EQ(Get("Fenêtre", "Largeur"), "700");
  EXPECT_EQ(Get("Fenêtre", "Hauteur"), "500");
}

// Opening a tablature replaces the stored last folder with the file's folder, ending in "/".
TEST_F(SettingsTest, LastFolderFollowsTheOpenedTablature) {
  WriteIni("[Options]\ninstallées=1\n[Répertoires]\nDernier=/srv/partitions/\n");
  Start();
  OpenSmall("air.snv");
  Quit();
  EXPECT_EQ(Get("Répertoires", "Dernier"), (QDir(dir_.path()).path() + "/").toStdString());
}

// The settings folder is replaced by a plain file, so the write at exit fails. close still returns
// true and shows one message with the path and the reason.
TEST_F(SettingsTest, UnwritableSettingsAreReportedAndTheProgramStillEnds) {
  WriteIni("[Options]\ninstallées=1\n");
  Start();
  // The settings' folder becomes a file: nothing can be written there.
  QDir(Path("config/sonavel")).removeRecursively();
  Write("config/sonavel", "");
  EXPECT_TRUE(main_->close());
  ASSERT_EQ(prompts_.Texts().size(), 1u);
  EXPECT_EQ(prompts_.Texts()[0], "Ne peut écrire dans " + IniPath() + " : un élément du chemin n'est pas un dossier");
}

// A plain file named "data" blocks registration: one message starting "Erreur de création de la
// clé " is shown. "installées" is not written, so the next start tries again, and the main window
// is still shown.
TEST_F(SettingsTest, RegistrationErrorAtFirstStartIsShownAndTriedAgainNextTime) {
  // The data folder is a file: the registration fails.
  Write("data", "");
  Start();
  ASSERT_EQ(prompts_.Texts().size(), 1u);
  EXPECT_EQ(prompts_.Texts()[0].rfind("Erreur de création de la clé ", 0), 0u) << prompts_.Texts()[0];
  EXPECT_EQ(Get("Options", "installées"), "<none>");
  EXPECT_TRUE(main_->isVisible());
}

// Ticking the item registers the file type with the program's quoted path followed by %f.
// Unticking it removes both the desktop entry and the MIME package, without any question.
TEST_F(SettingsTest, TickingTheExtensionRegistersUntickingRemoves) {
  WriteIni("[Options]\ninstallées=1\nsnv=0\n");
  Start();
  QAction* item = main_->findChild<QAction*>("extensionsnv1");
  item->trigger();
  EXPECT_TRUE(item->isChecked());
  EXPECT_TRUE(Registered());
  const std::string entry = [&] {
    QFile file(QString::fromStdString(Desktop().DesktopEntry()));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
  }();
  EXPECT_NE(entry.find("Exec=\"/opt/sonavel/bin/sonavel\" %f"), std::string::npos) << entry;
  item->trigger();
  EXPECT_FALSE(item->isChecked());
  EXPECT_FALSE(Registered());
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Desktop().MimePackage())));
  EXPECT_TRUE(prompts_.AskedList().empty());
}

using HelpTest = CommandsTest;

// The "help" folder beside the program wins only once it holds 1000.html; until then the installed
// share/sonavel/help folder is used. Topic 0 is index.html and any other topic n is "n.html".
TEST_F(HelpTest, HelpFolderBesideTheProgramOrInstalled) {
  const QString program = Path("bin");
  QDir().mkpath(program + "/help");
  QDir().mkpath(Path("share/sonavel/help"));
  Write("share/sonavel/help/1000.html", "<html></html>");
  EXPECT_EQ(HelpFolder(program), QDir::cleanPath(Path("share/sonavel/help")));
  Write("bin/help/1000.html", "<html></html>");
  EXPECT_EQ(HelpFolder(program), QDir::cleanPath(program + "/help"));
  EXPECT_EQ(HelpPage(0), "index.html");
  EXPECT_EQ(HelpPage(1016), "1016.html");
}

// Each help menu item opens the help window on its own topic.
TEST_F(HelpTest, HelpMenuItemsOpenTheirTopics) {
  const std::pair<const char*, int> items[] = {
      {"Sommaire1", 1000}, {"Index1", 0}, {"Thorie1", 1010}, {"Syntaxe1", 1005}, {"Pratique1", 1011}};
  for (const auto& [name, topic] : items) {
    main_->findChild<QAction*>(QString::fromLatin1(name))->trigger();
    EXPECT_TRUE(HelpWindowOf(*main_)->isVisible()) << name;
    EXPECT_EQ(HelpWindowOf(*main_)->Topic(), topic) << name;
  }
  // Escape, with the focus in the page, closes the help as it closes a dialog.
  HelpWindowOf(*main_)->activateWindow();
  // The help window is made active so that the Escape key press reaches its browser.
  QApplication::setActiveWindow(HelpWindowOf(*main_));
  HelpWindowOf(*main_)->Browser->setFocus();
  QTest::keyClick(HelpWindowOf(*main_)->Browser, Qt::Key_Escape);
  EXPECT_FALSE(HelpWindowOf(*main_)->isVisible());
}

// The real help pages of the source tree are used, so each topic loads a non-empty page. A folder
// that does not exist shows a message in the browser.
TEST_F(HelpTest, HelpPagesAreShownFromTheHelpFolder) {
  THelpWindow help(QStringLiteral(SONAVEL_SOURCE_DIR "/help"));
  help.ShowTopic(1005);
  EXPECT_TRUE(help.Browser->source().toLocalFile().endsWith("/1005.html"));
  EXPECT_FALSE(help.Browser->toPlainText().isEmpty());
  EXPECT_NE(help.windowTitle(), "");
  help.ShowTopic(0);
  EXPECT_TRUE(help.Browser->source().toLocalFile().endsWith("/index.html"));
  // A missing folder says so in the window.
  THelpWindow missing(Path("nulle-part"));
  missing.ShowTopic(1000);
  EXPECT_TRUE(missing.Browser->toPlainText().startsWith("L'aide est introuvable"));
}

// F1 opens the topic of the focused widget: the grid gives 1007, the measure field 1005 and the
// instrument field 1008. The main window is activated again after each key, so the next focus is
// taken there.
TEST_F(HelpTest, F1OpensTheTopicOfTheFocusedControlOrHighlightedItem) {
  TFGrille* window = Make(Rows{{"1"}, {"A"}});
  ActivateMain();
  struct Case {
    QWidget* focus;
    int topic;
  } cases[] = {{window->Grid(), 1007}, {MeasureEditOf(window), 1005}, {InstrumentEditOf(*main_), 1008}};
  for (const Case& c : cases) {
    c.focus->setFocus();
    QTest::keyClick(c.focus, Qt::Key_F1);
    EXPECT_EQ(HelpWindowOf(*main_)->Topic(), c.topic) << c.focus->objectName().toStdString();
    ActivateMain();
  }
  // In an open menu, the highlighted item's topic; an item without one takes its menu's.
  QMenu* options = main_->findChild<QMenu*>("Options1");
  // With the Options menu open and its toolbar item highlighted, F1 opens topic 1013 and closes
  // the menu.
  options->popup(QPoint(0, 0));
  options->setActiveAction(main_->findChild<QAction*>("Barredoutilsddition1"));
  QTest::keyClick(options, Qt::Key_F1);
  EXPECT_EQ(HelpWindowOf(*main_)->Topic(), 1013);
  EXPECT_FALSE(options->isVisible());
  QMenu* edit = main_->findChild<QMenu*>("Musique1");
  edit->popup(QPoint(0, 0));
  edit->setActiveAction(main_->findChild<QAction*>("vrifierlasyntaxe1"));
  QTest::keyClick(edit, Qt::Key_F1);
  EXPECT_EQ(HelpWindowOf(*main_)->Topic(), 1007);
}

// Closing the main window hides the help window and the edit toolbar as well.
TEST_F(HelpTest, ClosingTheProgramClosesHelpAndToolbar) {
  main_->findChild<QAction*>("Sommaire1")->trigger();
  ASSERT_TRUE(HelpWindowOf(*main_)->isVisible());
  EXPECT_TRUE(main_->close());
  EXPECT_FALSE(HelpWindowOf(*main_)->isVisible());
  EXPECT_FALSE(EditToolbarOf(*main_)->isVisible());
}

}  // namespace
}  // namespace sonavel::testing
