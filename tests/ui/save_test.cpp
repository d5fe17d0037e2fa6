// Save and save as: dialog titles, extension rules, the foreign-data and replace questions, failed
// saves, and each tablature's own tempo and instrument in its file.
#include <QDir>

#include "ui/save_rules.h"
#include "ui_fixture.h"

namespace sonavel::testing {
namespace {

// Filter 0 adds ".snv" and filter 1 adds ".html" when the last path component has no dot. Dots in
// folder names do not count, and a trailing dot, as in "air.", counts as an extension, so nothing
// is added.
TEST(SaveRules, ExtensionsAndHtmlNames) {
  struct Case {
    const char* path;
    int filter;
    const char* expected;
  } cases[] = {
      {"/home/u/air", 0, "/home/u/air.snv"},
      {"/home/u/air", 1, "/home/u/air.html"},
      {"/home/u/air.snv", 1, "/home/u/air.snv"},
      {"/home/u/.local/share/air", 0, "/home/u/.local/share/air.snv"},  // dotted folders do not count
      {"/home/u/v1.2/air", 1, "/home/u/v1.2/air.html"},
      {"/home/u/air.", 0, "/home/u/air."},
      {"air", 0, "air.snv"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithDefaultExtension(c.path, c.filter), c.expected) << c.path;

  struct Html {
    const char* name;
    bool html;
  } names[] = {{"a.html", true}, {"a.htm", true}, {"a.HTML", false}, {"a.snv", false},
               {"SansNom", false}, {"a.htm.snv", false}, {"a.htmx", true}};
  // The check is case-sensitive (".HTML" is not HTML) and looks only at the last extension, so
  // "a.htm.snv" is not HTML.
  for (const Html& n : names) EXPECT_EQ(HasHtmlExtension(n.name), n.html) << n.name;
  // FolderPart keeps the trailing slash and is empty for a bare name; NamePart is the rest.
  EXPECT_EQ(FolderPart("/a/b/c.snv"), "/a/b/");
  EXPECT_EQ(NamePart("/a/b/c.snv"), "c.snv");
  EXPECT_EQ(FolderPart("c.snv"), "");
}

using SaveTest = UiTest;

// An unmodified tablature: save returns true but opens no dialog and asks nothing. It leaves the
// file's bytes and its modification time as they were.
TEST_F(SaveTest, SaveOfAnUnchangedTablatureDoesNothing) {
  TFGrille* window = OpenSmall("same.snv");
  const QDateTime before = QFileInfo(Path("same.snv")).lastModified();
  EXPECT_TRUE(main_->save());
  EXPECT_TRUE(dialogs_.Requests().empty());
  EXPECT_TRUE(prompts_.Texts().empty());
  EXPECT_EQ(Read("same.snv"), QByteArray(SmallTablature));
  EXPECT_EQ(QFileInfo(Path("same.snv")).lastModified(), before);
  EXPECT_FALSE(window->Consort()->IsModified());
}

// A named tablature saves to its own path, even though the open dialog's file name points
// elsewhere. The file is HTML with CRLF line ends: the measure is the caption, and tempo and
// instrument are a definition list.
TEST_F(SaveTest, SaveWritesIntoTheTablaturesOwnFolder) {
  TFGrille* window = OpenSmall("own.snv");
  window->Grid()->SetCell(0, 1, "G");
  // Marked modified explicitly so that save does not skip the write as in the unchanged case.
  window->Consort()->MarkModified();
  main_->SetOpenDialogFileName(QDir::tempPath() + "/elsewhere.snv");
  EXPECT_TRUE(main_->save());
  EXPECT_TRUE(dialogs_.Requests().empty());
  const QByteArray saved = Read("own.snv");
  EXPECT_TRUE(saved.contains("<TR><TD>G</TD><TD>C4</TD><TD>=</TD></TR>\r\n"));
  EXPECT_TRUE(saved.contains("<CAPTION ALIGN=TOP>3/4</CAPTION>"));
  EXPECT_TRUE(saved.contains("<DT>Tempo<DD>101\r\n<DT>Instrument<DD>20\r\n"));
  EXPECT_FALSE(window->Consort()->IsModified());
}

// An unnamed tablature asks for a name in a dialog titled "Enregistrer" that proposes "SansNom".
// Choosing "air" with filter 0 gives air.snv, a folder ending in "/" and the caption "Sonavel -
// air.snv".
TEST_F(SaveTest, DialogTitlesAndNewNames) {
  TFGrille* window = New("2", "1");
  MeasureEditOf(window)->setText("6/8");
  dialogs_.Script(FileChoice{Path("air"), 0});
  EXPECT_TRUE(main_->save());
  ASSERT_EQ(dialogs_.Requests().size(), 1u);
  EXPECT_EQ(dialogs_.Requests()[0].Title, "Enregistrer");
  EXPECT_EQ(dialogs_.Requests()[0].FileName, "SansNom");
  EXPECT_EQ(window->FileName(), "air.snv");
  EXPECT_EQ(window->Folder(), (dir_.path() + "/").toStdString());
  EXPECT_EQ(window->Caption(), "Sonavel - air.snv");
  EXPECT_FALSE(window->Consort()->IsModified());
  EXPECT_TRUE(Read("air.snv").contains("<CAPTION ALIGN=TOP>6/8</CAPTION>"));

  // Save as always shows its dialog, even unchanged; the second filter gives .html.
  dialogs_.Script(FileChoice{Path("air-copy"), 1});
  // Save as proposes the current name, air.snv, and filter 1 turns "air-copy" into air-copy.html.
  EXPECT_TRUE(main_->saveAs());
  ASSERT_EQ(dialogs_.Requests().size(), 2u);
  EXPECT_EQ(dialogs_.Requests()[1].Title, "Enregistrer sous");
  EXPECT_EQ(dialogs_.Requests()[1].FileName, "air.snv");
  EXPECT_EQ(window->FileName(), "air-copy.html");
  EXPECT_TRUE(QFileInfo::exists(Path("air-copy.html")));
}

// The dialog's bare name inside ".local/share" still gets ".snv"; no file without the extension is
// created.
TEST_F(SaveTest, DottedFolderStillGetsTheExtension) {
  ASSERT_TRUE(QDir(dir_.path()).mkpath(".local/share"));
  New("1", "1");
  dialogs_.Script(FileChoice{Path(".local/share/air"), 0});
  EXPECT_TRUE(main_->save());
  EXPECT_TRUE(QFileInfo::exists(Path(".local/share/air.snv")));
  EXPECT_FALSE(QFileInfo::exists(Path(".local/share/air")));
}

// The replace question names the path with the extension already added. Answering No makes save
// return false and leaves the old file, the name SansNom and the unmodified mark as they were.
TEST_F(SaveTest, ReplacingAFileIsAskedAboutTheNameWithItsExtension) {
  Write("air.snv", "old");
  TFGrille* window = New("1", "1");
  prompts_.Script(Answer::No);
  dialogs_.Script(FileChoice{Path("air"), 0});
  EXPECT_FALSE(main_->save());
  ASSERT_EQ(prompts_.Texts().size(), 1u);
  EXPECT_EQ(prompts_.Texts()[0], "Le fichier " + PathStd("air.snv") + " existe déjà. Voulez-vous le remplacer ?");
  EXPECT_EQ(Read("air.snv"), "old");
  EXPECT_EQ(window->FileName(), "SansNom");
  EXPECT_FALSE(window->Consort()->IsModified());  // untouched, as it was

  // With Yes the old content is replaced by a saved tablature, which begins with "<HTML>\r\n".
  prompts_.Script(Answer::Yes);
  dialogs_.Script(FileChoice{Path("air"), 0});
  EXPECT_TRUE(main_->save());
  EXPECT_TRUE(Read("air.snv").startsWith("<HTML>\r\n"));
}

// Only a file opened under a lower-case ".html" or ".htm" name brings the foreign-data question,
// with Yes and No. Answering No stops save as: no copy is written and the window keeps its name.
TEST_F(SaveTest, ForeignDataQuestionForHtmlNames) {
  struct Case {
    const char* name;
    bool asked;
  } cases[] = {{"page.html", true}, {"page.htm", true}, {"page.HTML", false}, {"page.snv", false}};
  for (const Case& c : cases) {
    TFGrille* window = OpenSmall(c.name);
    prompts_.Clear();
    prompts_.Script(Answer::No);
    dialogs_.Script(FileChoice{Path(QString("copy-") + c.name), 0});
    const bool saved = main_->saveAs();
    if (c.asked) {
      ASSERT_EQ(prompts_.Texts().size(), 1u) << c.name;
      EXPECT_EQ(prompts_.Texts()[0], "Les données étrangères à la musique seront perdues. Continuer ?");
      EXPECT_EQ(prompts_.AskedList()[0].Choices, Buttons::YesNo);
      EXPECT_FALSE(saved) << c.name;
      EXPECT_FALSE(QFileInfo::exists(Path(QString("copy-") + c.name))) << c.name;
      EXPECT_EQ(window->FileName(), c.name);
    } else {
      EXPECT_TRUE(prompts_.Texts().empty()) << c.name;
      EXPECT_TRUE(saved) << c.name;
    }
  }
}

// The new file's folder does not exist. RunCommand turns the failure into one message naming the
// path and the reason, while the window keeps its old name, its caption and its modified mark.
TEST_F(SaveTest, FailedSaveKeepsTheOldNameAndTheModifiedMark) {
  TFGrille* window = OpenSmall("kept.snv");
  window->Consort()->MarkModified();
  dialogs_.Script(FileChoice{Path("missing-folder/new.snv"), 0});
  main_->RunCommand([this] { main_->saveAs(); });
  EXPECT_EQ(prompts_.Texts(), std::vector<std::string>{"Ne peut créer le fichier " + PathStd("missing-folder/new.snv") + " : fichier ou dossier introuvable"});
  EXPECT_EQ(window->FileName(), "kept.snv");
  EXPECT_EQ(window->Caption(), "Sonavel - kept.snv");
  EXPECT_TRUE(window->Consort()->IsModified());
}

// B is opened last, so the tempo and instrument controls take B's values, 180 and 73. Saving A
// must still write A's own 101 and 20 from its file.
TEST_F(SaveTest, EachTablatureSavesItsOwnTempoAndInstrument) {
  TFGrille* a = OpenSmall("a.snv");  // tempo 101, instrument 20
  TFGrille* b = New("1", "1");
  TempoSliderOf(*main_)->setValue(180);
  InstrumentEditOf(*main_)->SetValeur(73);
  a->Consort()->MarkModified();
  // Saving A while B's settings are on the controls.
  EXPECT_TRUE(a->save());
  EXPECT_TRUE(Read("a.snv").contains("<DT>Tempo<DD>101\r\n<DT>Instrument<DD>20\r\n"));

  // Quitting saves every modified window with its own settings.
  a->Consort()->MarkModified();
  prompts_.Script(Answer::Yes);  // B, the most recently active, is asked first
  prompts_.Script(Answer::Yes);
  // Only B has no name, so only B opens a save dialog; A is saved back into a.snv.
  dialogs_.Script(FileChoice{Path("b"), 0});
  main_->quit();
  EXPECT_TRUE(Read("b.snv").contains("<DT>Tempo<DD>180\r\n<DT>Instrument<DD>73\r\n"));
  EXPECT_TRUE(Read("a.snv").contains("<DT>Tempo<DD>101\r\n<DT>Instrument<DD>20\r\n"));
  (void)b;
}

}  // namespace
}  // namespace sonavel::testing
