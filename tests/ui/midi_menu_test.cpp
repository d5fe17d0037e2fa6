// The MIDI menu: Mesure, the export and the import, and the import dialog.
#include <QDir>
#include <QFileInfo>

#include "commands_fixture.h"
#include "consort/midi_import.h"
#include "ui/help_window.h"
#include "ui/timportmidi.h"

namespace sonavel::testing {
namespace {

using MidiMenuTest = CommandsTest;

// A format-0 file, division 480: C4 for a beat then D4 for a beat, on channel 1.
QByteArray TwoNotes(int division = 480) {
  const QByteArray track = QByteArray::fromHex("00903C40" "8360803C00" "00903E40" "8360803E00" "00FF2F00");
  QByteArray file = QByteArray::fromHex("4D5468640000000600000001");
  file.append(static_cast<char>(division >> 8)).append(static_cast<char>(division & 0xff));
  file.append(QByteArray::fromHex("4D54726B"));
  const int n = static_cast<int>(track.size());
  for (int shift : {24, 16, 8, 0}) file.append(static_cast<char>((n >> shift) & 0xff));
  return file + track;
}

// The microseconds per quarter note and the first program change of a written file.
int TempoOf(const QByteArray& file) {
  const int at = static_cast<int>(file.indexOf(QByteArray::fromHex("FF5103")));
  if (at < 0) return -1;
  return (static_cast<unsigned char>(file[at + 3]) << 16) | (static_cast<unsigned char>(file[at + 4]) << 8) |
         static_cast<unsigned char>(file[at + 5]);
}
int ProgramOf(const QByteArray& file) {
  const int at = static_cast<int>(file.indexOf(static_cast<char>(0xC0)));
  return at < 0 ? -1 : static_cast<unsigned char>(file[at + 1]);
}

TEST_F(MidiMenuTest, MesureReadsTheMeasureLine) {
  struct Case {
    const char* line;
    int numerator, denominator;
  } cases[] = {{"6/8", 6, 8},     {"<mesure>", 2, 2},     {"sans barre", 2, 2},  {"12/16", 12, 16},
               {"3/128", 3, 12},  {"3/4 (valse lente)", 3, 4}, {"", 2, 2}, {"300/4", 44, 4}};
  TFGrille* window = Make(Rows{{"1"}, {"A"}});
  for (const Case& c : cases) {
    window->SetMeasure(c.line);
    std::uint8_t numerator = 0, denominator = 0;
    main_->Mesure(numerator, denominator);
    EXPECT_EQ(numerator, c.numerator) << c.line;
    EXPECT_EQ(denominator, c.denominator) << c.line;
  }
  // An empty number beside the "/" is an error with its French text, and the export makes no file.
  window->SetMeasure("/4");
  dialogs_.Script(FileChoice{Path("x.mid"), 0});
  main_->RunCommand([this] { main_->Enregistrer2Click(); });
  EXPECT_EQ(prompts_.Texts(), std::vector<std::string>{"'' n'est pas une valeur entière correcte"});
  EXPECT_FALSE(QFileInfo::exists(Path("x.mid")));
}

TEST_F(MidiMenuTest, ExportProposesTheNameWithMidAndConfirms) {
  TFGrille* window = OpenSmall("air.snv");
  ASSERT_NE(window, nullptr);
  dialogs_.Script(FileChoice{Path("air"), 0});  // typed without extension
  main_->Enregistrer2Click();
  ASSERT_EQ(dialogs_.Requests().size(), 1u);
  EXPECT_EQ(dialogs_.Requests()[0].FileName, "air.mid");
  EXPECT_EQ(QDir(dialogs_.Requests()[0].Folder).canonicalPath(), QDir(dir_.path()).canonicalPath());
  const QString written = Path("air.mid");
  ASSERT_TRUE(QFileInfo::exists(written));
  EXPECT_EQ(prompts_.Texts(), std::vector<std::string>{written.toStdString() + " enregistré"});
  const QByteArray file = Read("air.mid");
  EXPECT_EQ(file.left(4), "MThd");
  EXPECT_EQ(TempoOf(file), 1000000);  // tempo bar 101: one beat a second
  EXPECT_EQ(ProgramOf(file), 19);     // instrument 20

  // A name never saved gets SansNom.mid.
  TFGrille* untitled = New("2", "1");
  ASSERT_NE(untitled, nullptr);
  main_->Enregistrer2Click();  // cancelled
  EXPECT_EQ(dialogs_.Requests().back().FileName, "SansNom.mid");
}

TEST_F(MidiMenuTest, DecliningTheSyntaxQuestionWritesNothing) {
  TFGrille* window = Make(Rows{{"1", "1"}, {"A", "H"}});
  ASSERT_NE(window, nullptr);
  dialogs_.Script(FileChoice{Path("faute.mid"), 0});
  prompts_.Script(Answer::No);
  main_->Enregistrer2Click();
  EXPECT_FALSE(QFileInfo::exists(Path("faute.mid")));
  ASSERT_EQ(prompts_.AskedList().size(), 1u);
  EXPECT_EQ(prompts_.AskedList()[0].Kind, PromptKind::Confirmation);
  // Answering Oui writes it.
  prompts_.Clear();
  dialogs_.Script(FileChoice{Path("faute.mid"), 0});
  prompts_.Script(Answer::Yes);
  main_->Enregistrer2Click();
  EXPECT_TRUE(QFileInfo::exists(Path("faute.mid")));
}

TEST_F(MidiMenuTest, ExportWritesTheTablaturesOwnTempoAndInstrument) {
  TFGrille* first = OpenSmall("a.snv");  // tempo bar 101, instrument 20
  TFGrille* second = New("2", "1");
  ASSERT_NE(second, nullptr);
  main_->TrackBarTempo->setValue(200);
  main_->TrackBarTempoChange();
  main_->NumEditInstr->SetValeur(40);
  second->Consort->Modified = false;
  // The shared controls show something else than the first tablature's own tempo and instrument.
  main_->MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(first->parentWidget()));
  {
    const QSignalBlocker tempo(main_->TrackBarTempo);
    const QSignalBlocker instrument(main_->NumEditInstr);
    main_->TrackBarTempo->setValue(200);
    main_->NumEditInstr->SetValeur(40);
  }
  dialogs_.Script(FileChoice{Path("a.mid"), 0});
  main_->Enregistrer2Click();
  const QByteArray file = Read("a.mid");
  EXPECT_EQ(TempoOf(file), 1000000);
  EXPECT_EQ(ProgramOf(file), 19);
}

TEST_F(MidiMenuTest, ExportAtTheFastestTempo) {
  TFGrille* window = New("1", "1");
  ASSERT_NE(window, nullptr);
  window->Grille->SetCell(0, 0, "1");
  window->Grille->SetCell(0, 1, "A");
  main_->TrackBarTempo->setValue(200);
  main_->TrackBarTempoChange();
  dialogs_.Script(FileChoice{Path("vite.mid"), 0});
  main_->Enregistrer2Click();
  EXPECT_EQ(TempoOf(Read("vite.mid")), 10000);
}

TEST_F(MidiMenuTest, ImportOffOpensHelpTopic1016) {
  main_->ImportEnabled = false;
  main_->Action("Ouvrir2")->trigger();
  EXPECT_TRUE(main_->TablatureWindows().isEmpty());
  EXPECT_TRUE(dialogs_.Requests().empty());
  EXPECT_TRUE(main_->HelpWindow->isVisible());
  EXPECT_EQ(main_->HelpWindow->Topic(), 1016);
}

TEST_F(MidiMenuTest, ImportDialogListsTheNineResolutions) {
  TDImportMIDI* dialog = main_->DImportMIDI;
  EXPECT_EQ(dialog->windowTitle(), "Importation MIDI");
  ASSERT_EQ(dialog->LBResolution->count(), 9);
  EXPECT_EQ(dialog->LBResolution->item(0)->text(), "1 - noire");
  EXPECT_EQ(dialog->LBResolution->item(5)->text(), "1/32 - quintuple croche");
  EXPECT_EQ(dialog->LBResolution->item(8)->text(), "1/256");
  EXPECT_TRUE(dialog->LBResolution->selectedItems().isEmpty());
  EXPECT_EQ(dialog->OKBtn->text(), "OK");
  EXPECT_EQ(dialog->CancelBtn->text(), "Annuler");
  for (int row = 0; row < 9; ++row) {
    dialog->LBResolution->setCurrentRow(row);
    dialog->LBResolutionClick();
    EXPECT_EQ(dialog->ImportResolution, 1 << row);
  }
}

class ImportTest : public MidiMenuTest {
 protected:
  TFGrille* Import(const QString& path, int item = 0) {
    main_->ImportEnabled = true;
    QTimer::singleShot(0, [this, item] {
      main_->DImportMIDI->LBResolution->setCurrentRow(item);
      main_->DImportMIDI->accept();
    });
    dialogs_.Script(FileChoice{path, 0});
    const auto before = main_->TablatureWindows().size();
    main_->RunCommand([this] { main_->Ouvrir2Click(); });
    Settle();
    return main_->TablatureWindows().size() > before ? main_->ActiveTablatureWindow() : nullptr;
  }
};

TEST_F(ImportTest, ImportMakesAWindowNamedAfterTheFile) {
  main_->SetOpenDialogFileName(Path("tabs/ancien.snv"));
  const QString midi = Write("piece.mid", TwoNotes());
  TFGrille* window = Import(midi, 4);  // 1/16 asked
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "piece.snv");
  EXPECT_EQ(window->FileName, "piece.snv");
  EXPECT_EQ(window->Folder, Path("tabs/").toStdString());
  EXPECT_TRUE(window->Consort->Modified);
  EXPECT_TRUE(window->Grille->isVisible());
  EXPECT_EQ(main_->TrackBarTempo->value(), 100);
  EXPECT_EQ(dialogs_.Requests().back().Filters, QStringList{"Fichiers MIDI (*.mid)"});
  // One note a beat: columns of a sixteenth, the list showing the resolution used.
  EXPECT_EQ(window->Grille->Cell(0, 1), "3C");
  EXPECT_EQ(main_->DImportMIDI->LBResolution->currentRow(), 4);
  EXPECT_EQ(main_->DImportMIDI->ImportResolution, 1);
  EXPECT_EQ(window->ChequeMuti->count(), 1);
  EXPECT_TRUE(prompts_.AskedList().empty());

  // Its first save asks where, proposing the MIDI file's name.
  dialogs_.Script(FileChoice{Path("piece.snv"), 0});
  EXPECT_TRUE(main_->Enregistrer1Click());
  EXPECT_EQ(dialogs_.Requests().back().FileName, "piece.snv");
  EXPECT_EQ(dialogs_.Requests().back().Title, "Enregistrer");
  EXPECT_TRUE(QFileInfo::exists(Path("piece.snv")));
  EXPECT_EQ(window->windowTitle(), "Sonavel - piece.snv");
  // The next save writes without a dialog.
  const auto asked = dialogs_.Requests().size();
  window->Consort->Modified = true;
  EXPECT_TRUE(main_->Enregistrer1Click());
  EXPECT_EQ(dialogs_.Requests().size(), asked);
}

TEST_F(ImportTest, CancellingTheDialogsMakesNoWindow) {
  main_->ImportEnabled = true;
  QTimer::singleShot(0, [this] { main_->DImportMIDI->reject(); });
  main_->Ouvrir2Click();
  EXPECT_TRUE(dialogs_.Requests().empty());
  QTimer::singleShot(0, [this] { main_->DImportMIDI->accept(); });
  main_->Ouvrir2Click();  // the file dialog is cancelled
  EXPECT_EQ(dialogs_.Requests().size(), 1u);
  EXPECT_TRUE(main_->TablatureWindows().isEmpty());
}

TEST_F(ImportTest, AFailedImportClosesItsWindowAfterTheMessage) {
  struct Case {
    const char* what;
    QString path;
    std::string message;
  } cases[] = {
      {"missing file", Path("absent.mid"), "Ne peut ouvrir le fichier " + PathStd("absent.mid")},
      {"division 0", Write("zero.mid", TwoNotes(0)), ZeroDivisionMessage(PathStd("zero.mid"))},
  };
  TFGrille* kept = OpenSmall();
  ASSERT_NE(kept, nullptr);
  for (const Case& c : cases) {
    prompts_.Clear();
    EXPECT_EQ(Import(c.path), nullptr) << c.what;
    EXPECT_EQ(main_->TablatureWindows().size(), 1) << c.what;
    EXPECT_EQ(prompts_.Texts(), std::vector<std::string>{c.message}) << c.what;
  }
  // No question about saving an empty window, and the other tablature is untouched.
  EXPECT_FALSE(kept->Consort->Modified);
  EXPECT_EQ(kept->Grille->Cell(0, 1), "A3");
}

}  // namespace
}  // namespace sonavel::testing
