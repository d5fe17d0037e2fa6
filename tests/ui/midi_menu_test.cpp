// The MIDI menu: Mesure, the export and the import, and the import dialog.
#include <QDir>
#include <QFileInfo>
#include <QStatusBar>

#include "commands_fixture.h"
#include "consort/midi_import.h"
#include "settings/ini_file.h"
#include "ui/help_window.h"
#include "ui/timportmidi.h"
#include "tests/support/chorale_midi.h"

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
  main_->RunCommand([this] { main_->exportMidi(); });
  EXPECT_EQ(prompts_.Texts(), std::vector<std::string>{"'' n'est pas une valeur entière correcte"});
  EXPECT_FALSE(QFileInfo::exists(Path("x.mid")));
}

TEST_F(MidiMenuTest, ExportProposesTheNameWithMidAndConfirms) {
  TFGrille* window = OpenSmall("air.snv");
  ASSERT_NE(window, nullptr);
  dialogs_.Script(FileChoice{Path("air"), 0});  // typed without extension
  main_->exportMidi();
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
  main_->exportMidi();  // cancelled
  EXPECT_EQ(dialogs_.Requests().back().FileName, "SansNom.mid");
}

TEST_F(MidiMenuTest, DecliningTheSyntaxQuestionWritesNothing) {
  TFGrille* window = Make(Rows{{"1", "1"}, {"A", "H"}});
  ASSERT_NE(window, nullptr);
  dialogs_.Script(FileChoice{Path("faute.mid"), 0});
  prompts_.Script(Answer::No);
  main_->exportMidi();
  EXPECT_FALSE(QFileInfo::exists(Path("faute.mid")));
  ASSERT_EQ(prompts_.AskedList().size(), 1u);
  EXPECT_EQ(prompts_.AskedList()[0].Kind, PromptKind::Confirmation);
  // Answering Oui writes it.
  prompts_.Clear();
  dialogs_.Script(FileChoice{Path("faute.mid"), 0});
  prompts_.Script(Answer::Yes);
  main_->exportMidi();
  EXPECT_TRUE(QFileInfo::exists(Path("faute.mid")));
}

TEST_F(MidiMenuTest, ExportWritesTheTablaturesOwnTempoAndInstrument) {
  TFGrille* first = OpenSmall("a.snv");  // tempo bar 101, instrument 20
  TFGrille* second = New("2", "1");
  ASSERT_NE(second, nullptr);
  TempoSliderOf(*main_)->setValue(200);
  main_->tempoChanged();
  InstrumentEditOf(*main_)->SetValeur(40);
  second->Consort()->MarkSaved();
  // The shared controls show something else than the first tablature's own tempo and instrument.
  MdiAreaOf(*main_)->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(first->parentWidget()));
  {
    const QSignalBlocker tempo(TempoSliderOf(*main_));
    const QSignalBlocker instrument(InstrumentEditOf(*main_));
    TempoSliderOf(*main_)->setValue(200);
    InstrumentEditOf(*main_)->SetValeur(40);
  }
  dialogs_.Script(FileChoice{Path("a.mid"), 0});
  main_->exportMidi();
  const QByteArray file = Read("a.mid");
  EXPECT_EQ(TempoOf(file), 1000000);
  EXPECT_EQ(ProgramOf(file), 19);
}

// The dialog's filters choose how the pitches are written: bends first (the setting's default), then
// the MPE zone and the tuning standard's single-note changes, on several channels or on one.
TEST_F(MidiMenuTest, ExportFilterChoosesTheTuningMethod) {
  OpenSmall("air.snv");
  struct Case {
    int filter;
    const char* name;
    QByteArray mark;  // bytes found only with that method
  };
  const Case cases[] = {
      {0, "bend.mid", QByteArray::fromHex("B0650000B0640000B00602")},
      {1, "mpe.mid", QByteArray::fromHex("B0650000B0640600B0060F")},
      {2, "mts.mid", QByteArray::fromHex("B0650000B0640400B0060000B0650000B0640300B00600")},
      {3, "mts1.mid", QByteArray::fromHex("B0650000B0640400B0060000B0650000B0640300B00600")},
  };
  for (const Case& c : cases) {
    dialogs_.Script(FileChoice{Path(c.name), c.filter});
    main_->exportMidi();
    ASSERT_EQ(dialogs_.Requests().back().Filters.size(), 4) << c.name;
    EXPECT_EQ(dialogs_.Requests().back().Filters[0], "Fichiers MIDI (*.mid)");
    EXPECT_EQ(dialogs_.Requests().back().Filter, 0);
    const QByteArray file = Read(c.name);
    EXPECT_TRUE(file.contains(c.mark)) << c.name << " " << file.toHex().toStdString();
    for (const Case& other : cases)
      if (other.filter != c.filter && other.filter + c.filter != 5)
        EXPECT_FALSE(file.contains(other.mark)) << c.name << " has " << other.name << "'s mark";
    // The tuning standard's methods alone carry single-note changes.
    EXPECT_EQ(file.contains(QByteArray::fromHex("7F7F0802")), c.filter >= 2) << c.name;
  }
}

TEST_F(MidiMenuTest, ExportAtTheFastestTempo) {
  TFGrille* window = New("1", "1");
  ASSERT_NE(window, nullptr);
  window->Grid()->SetCell(0, 0, "1");
  window->Grid()->SetCell(0, 1, "A");
  TempoSliderOf(*main_)->setValue(200);
  main_->tempoChanged();
  dialogs_.Script(FileChoice{Path("vite.mid"), 0});
  main_->exportMidi();
  EXPECT_EQ(TempoOf(Read("vite.mid")), 10000);
}

TEST_F(MidiMenuTest, ImportOffOpensHelpTopic1016) {
  main_->SetImportEnabled(false);
  main_->findChild<QAction*>("Ouvrir2")->trigger();
  EXPECT_TRUE(main_->TablatureWindows().isEmpty());
  EXPECT_TRUE(dialogs_.Requests().empty());
  EXPECT_TRUE(HelpWindowOf(*main_)->isVisible());
  EXPECT_EQ(HelpWindowOf(*main_)->Topic(), 1016);
}

TEST_F(MidiMenuTest, ImportDialogListsTheNineResolutions) {
  TDImportMIDI* dialog = ImportMidiDialogOf(*main_);
  EXPECT_EQ(dialog->windowTitle(), "Importation MIDI");
  ASSERT_EQ(dialog->resolutionList->count(), 9);
  EXPECT_EQ(dialog->resolutionList->item(0)->text(), "1 - noire");
  EXPECT_EQ(dialog->resolutionList->item(5)->text(), "1/32 - quintuple croche");
  EXPECT_EQ(dialog->resolutionList->item(8)->text(), "1/256");
  EXPECT_TRUE(dialog->resolutionList->selectedItems().isEmpty());
  EXPECT_EQ(dialog->okButton->text(), "OK");
  EXPECT_EQ(dialog->cancelButton->text(), "Annuler");
  for (int row = 0; row < 9; ++row) {
    dialog->resolutionList->setCurrentRow(row);
    dialog->resolutionChosen();
    EXPECT_EQ(dialog->ImportResolution, 1 << row);
  }
}

class ImportTest : public MidiMenuTest {
 protected:
  TFGrille* Import(const QString& path, int item = 0) {
    main_->SetImportEnabled(true);
    QTimer::singleShot(0, [this, item] {
      ImportMidiDialogOf(*main_)->resolutionList->setCurrentRow(item);
      ImportMidiDialogOf(*main_)->accept();
    });
    dialogs_.Script(FileChoice{path, 0});
    const auto before = main_->TablatureWindows().size();
    main_->RunCommand([this] { main_->importMidi(); });
    Settle();
    return main_->TablatureWindows().size() > before ? main_->ActiveTablatureWindow() : nullptr;
  }
};

TEST_F(ImportTest, ImportMakesAWindowNamedAfterTheFile) {
  main_->SetOpenDialogFileName(Path("tabs/ancien.snv"));
  const QString midi = Write("piece.mid", TwoNotes());
  TFGrille* window = Import(midi, 4);  // 1/16 asked
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Caption(), "piece.snv");
  EXPECT_EQ(window->FileName(), "piece.snv");
  EXPECT_EQ(window->Folder(), Path("tabs/").toStdString());
  EXPECT_TRUE(window->Consort()->IsModified());
  EXPECT_TRUE(window->Grid()->isVisible());
  // A file without tempo plays at the standard's 120 quarter notes a minute: position 151, exactly.
  EXPECT_EQ(TempoSliderOf(*main_)->value(), 151);
  EXPECT_EQ(dialogs_.Requests().back().Filters, QStringList{"Fichiers MIDI (*.mid)"});
  // One note a beat: columns of a sixteenth, the list showing the resolution used.
  EXPECT_EQ(window->Grid()->Cell(0, 1), "3C");
  EXPECT_EQ(ImportMidiDialogOf(*main_)->resolutionList->currentRow(), 4);
  EXPECT_EQ(ImportMidiDialogOf(*main_)->ImportResolution, 1);
  EXPECT_EQ(MuteListOf(window)->count(), 1);
  EXPECT_TRUE(prompts_.AskedList().empty());

  // Its first save asks where, proposing the MIDI file's name.
  dialogs_.Script(FileChoice{Path("piece.snv"), 0});
  EXPECT_TRUE(main_->save());
  EXPECT_EQ(dialogs_.Requests().back().FileName, "piece.snv");
  EXPECT_EQ(dialogs_.Requests().back().Title, "Enregistrer");
  EXPECT_TRUE(QFileInfo::exists(Path("piece.snv")));
  EXPECT_EQ(window->Caption(), "Sonavel - piece.snv");
  // The next save writes without a dialog.
  const auto asked = dialogs_.Requests().size();
  window->Consort()->MarkModified();
  EXPECT_TRUE(main_->save());
  EXPECT_EQ(dialogs_.Requests().size(), asked);
}

TEST_F(ImportTest, CancellingTheDialogsMakesNoWindow) {
  main_->SetImportEnabled(true);
  QTimer::singleShot(0, [this] { ImportMidiDialogOf(*main_)->reject(); });
  main_->importMidi();
  EXPECT_TRUE(dialogs_.Requests().empty());
  QTimer::singleShot(0, [this] { ImportMidiDialogOf(*main_)->accept(); });
  main_->importMidi();  // the file dialog is cancelled
  EXPECT_EQ(dialogs_.Requests().size(), 1u);
  EXPECT_TRUE(main_->TablatureWindows().isEmpty());
}

TEST_F(ImportTest, AFailedImportClosesItsWindowAfterTheMessage) {
  struct Case {
    const char* what;
    QString path;
    std::string message;
  } cases[] = {
      {"missing file", Path("absent.mid"), "Ne peut ouvrir le fichier " + PathStd("absent.mid") + " : fichier ou dossier introuvable"},
      {"division 0", Write("zero.mid", TwoNotes(0)), Text(ZeroDivisionMessage(PathStd("zero.mid")))},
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
  EXPECT_FALSE(kept->Consort()->IsModified());
  EXPECT_EQ(kept->Grid()->Cell(0, 1), "A3");
}

// The same two notes on A then D, each bent: with bend range 12 semitones set by RPN 0 they are Bb and
// E-1 exactly; at the default ±2 semitones no spelling sounds them.
QByteArray BentNotes(bool range12) {
  QByteArray track = range12 ? QByteArray::fromHex("00B06500" "006400" "00060C" "002600") : QByteArray();
  track += QByteArray::fromHex("00E06844" "00904540" "8360904500" "00E05049" "00903E40" "8360903E00" "00FF2F00");
  QByteArray file = QByteArray::fromHex("4D546864000000060000000101E0" "4D54726B");
  const int n = static_cast<int>(track.size());
  for (int shift : {24, 16, 8, 0}) file.append(static_cast<char>((n >> shift) & 0xff));
  return file + track;
}

// The file's first tempo and time signature: the tempo bar at the nearest position, said when it is
// not exact, and the measure line.
TEST_F(ImportTest, TheFilesTempoAndMeasureComeWithIt) {
  QByteArray track = QByteArray::fromHex("00FF5103" "0A2C2A" "00FF5804" "06031808" "00903C40" "8360803C00" "00FF2F00");
  QByteArray file = QByteArray::fromHex("4D546864000000060000000101E0" "4D54726B");
  const int n = static_cast<int>(track.size());
  for (int shift : {24, 16, 8, 0}) file.append(static_cast<char>((n >> shift) & 0xff));
  TFGrille* window = Import(Write("six-huit.mid", file + track));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(TempoSliderOf(*main_)->value(), 134);
  EXPECT_EQ(window->MeasureLine(), "6/8");
  EXPECT_EQ(prompts_.Texts(), std::vector<std::string>{"Le tempo du fichier, 90 battements par minute, n'a pas de "
                                                       "position exacte : la tablature joue à 89.55 battements par "
                                                       "minute (position 134)"});
}

TEST_F(ImportTest, BendsAreReadUnlessTheBoxIsUnticked) {
  EXPECT_EQ(ImportMidiDialogOf(*main_)->bendsCheck->text(), "lire les inflexions de hauteur (pitch bend)");
  EXPECT_TRUE(ImportMidiDialogOf(*main_)->bendsCheck->isChecked());
  TFGrille* window = Import(Write("juste.mid", BentNotes(true)));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Grid()->Cell(0, 1), "3Bb");
  EXPECT_EQ(window->Grid()->Cell(1, 1), "E-1");
  EXPECT_TRUE(prompts_.AskedList().empty());
  // Bent notes that no spelling sounds: the keys, and the user is told.
  window = Import(Write("tempere.mid", BentNotes(false)));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Grid()->Cell(0, 1), "3A");
  EXPECT_EQ(prompts_.Texts(), std::vector<std::string>{"2 notes infléchies sans orthographe exacte, écrites sur leur "
                                                       "touche (écart maximal 32.03 cents entre ce qui est écrit et "
                                                       "ce que joue le fichier)"});
  // Unticked: the keys alone, and nothing to say.
  prompts_.Clear();
  ImportMidiDialogOf(*main_)->bendsCheck->setChecked(false);
  window = Import(Write("juste2.mid", BentNotes(true)));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Grid()->Cell(0, 1), "3A");
  EXPECT_EQ(window->Grid()->Cell(1, 1), "D");
  EXPECT_TRUE(prompts_.AskedList().empty());
}

// C, D# and G struck together on three channels, on their keys: an equal-tempered C minor triad.
QByteArray TemperedMinorTriad() {
  const QByteArray track = QByteArray::fromHex("00903C40" "00913F40" "00924340" "8360803C00" "00813F00" "00824300" "00FF2F00");
  QByteArray file = QByteArray::fromHex("4D546864000000060000000101E0" "4D54726B");
  const int n = static_cast<int>(track.size());
  for (int shift : {24, 16, 8, 0}) file.append(static_cast<char>((n >> shift) & 0xff));
  return file + track;
}

TEST_F(ImportTest, TheJustBoxFollowsTheBendsUntilTheUserChooses) {
  TDImportMIDI& dialog = *ImportMidiDialogOf(*main_);
  EXPECT_EQ(dialog.justCheck->text(), QString::fromUtf8("accorder juste après l'import"));
  EXPECT_TRUE(dialog.bendsCheck->isChecked());
  EXPECT_FALSE(dialog.justCheck->isChecked());
  dialog.bendsCheck->setChecked(false);
  EXPECT_TRUE(dialog.justCheck->isChecked());
  dialog.bendsCheck->setChecked(true);
  EXPECT_FALSE(dialog.justCheck->isChecked());
  dialog.justCheck->click();  // the user's choice stays
  dialog.bendsCheck->setChecked(false);
  dialog.bendsCheck->setChecked(true);
  EXPECT_TRUE(dialog.justCheck->isChecked());
}

TEST_F(ImportTest, TheImportTunedJustMakesTheMinorThirdPure) {
  ImportMidiDialogOf(*main_)->justCheck->click();
  TFGrille* window = Import(Write("mineur.mid", TemperedMinorTriad()));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Grid()->Cell(0, 1), "3C");
  EXPECT_EQ(window->Grid()->Cell(0, 2), "3Eb+1");
  EXPECT_EQ(window->Grid()->Cell(0, 3), "3G");
  EXPECT_EQ(main_->statusBar()->currentMessage(), QString::fromUtf8("1 cellule changée, 3 paires consonantes justes sur 3"));
  // A file whose bends spelled its exact pitches is left as the bends wrote it.
  window = Import(Write("juste.mid", BentNotes(true)));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->Grid()->Cell(0, 1), "3Bb");
  EXPECT_EQ(window->Grid()->Cell(1, 1), "E-1");
  EXPECT_EQ(main_->statusBar()->currentMessage(),
            QString::fromUtf8("Accord juste non appliqué : les inflexions du fichier donnent déjà les hauteurs exactes"));
}

// The chorale of a keyboard, four voices in sharps, through the dialog with its box ticked: every
// chord pure, every note on its key.
TEST_F(ImportTest, AnImportedChoraleTunedJustHasEveryChordPure) {
  ImportMidiDialogOf(*main_)->justCheck->click();
  const std::string bytes = ChoraleMidiFile();
  TFGrille* window = Import(Write("choral.mid", QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))));
  ASSERT_NE(window, nullptr);
  const auto rows = [&] {
    std::vector<std::vector<std::string>> out;
    for (int row = 1; row < window->Grid()->RowCount(); ++row) {
      out.emplace_back();
      for (int col = 0; col < window->Grid()->ColCount(); ++col) out.back().push_back(window->Grid()->Cell(col, row));
    }
    return out;
  };
  EXPECT_EQ(ChoraleFault(rows()), "");
  EXPECT_EQ(main_->statusBar()->currentMessage(),
            QString::fromUtf8("28 cellules changées, 114 paires consonantes justes sur 114"));
  // The tuning is a step of the new window's history: undone, the keyboard's sharps come back.
  EXPECT_EQ(window->History()->count(), 1);
  QAction* undo = main_->findChild<QAction*>("Annuler1");
  ASSERT_NE(undo, nullptr);
  EXPECT_EQ(undo->text(), QString::fromUtf8("Annuler l'accord juste"));
  undo->trigger();
  EXPECT_EQ(window->Grid()->Cell(0, 2), "3D#");
  EXPECT_NE(ChoraleFault(rows()), "");
}

TEST_F(MidiMenuTest, ScaleItemWritesTheScalaFile) {
  TFGrille* window = OpenSmall("air.snv");
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(main_->findChild<QAction*>("Enregistrerlagamme1")->isEnabled());
  dialogs_.Script(FileChoice{Path("air"), 0});  // typed without extension
  main_->saveScale();
  ASSERT_EQ(dialogs_.Requests().size(), 1u);
  EXPECT_EQ(dialogs_.Requests()[0].FileName, "air.scl");
  EXPECT_EQ(dialogs_.Requests()[0].Filters,
            (QStringList{"Gammes Scala (*.scl)", "Correspondances de clavier Scala (*.kbm)", "Accords AnaMark (*.tun)",
                         "Vidages d'accord MTS (*.syx)"}));
  EXPECT_EQ(dialogs_.Requests()[0].Filter, 0);
  EXPECT_EQ(prompts_.Texts(), std::vector<std::string>{Path("air.scl").toStdString() + " enregistré"});
  // 1/1 is C3, the lowest note of the first column; A3 is Pythagorean, E-1 just.
  EXPECT_EQ(Read("air.scl"), "! air.scl\nair\n3\n5/4\n27/16\n2/1\n");

  // The other filters give a name typed without extension their own; a name's own extension decides.
  const std::pair<int, const char*> kinds[] = {{1, "air.kbm"}, {2, "air.tun"}, {3, "air.syx"}};
  for (const auto& [filter, name] : kinds) {
    dialogs_.Script(FileChoice{Path("air"), filter});
    main_->saveScale();
    EXPECT_TRUE(QFileInfo::exists(Path(name))) << name;
  }
  dialogs_.Script(FileChoice{Path("autre.tun"), 0});
  main_->saveScale();
  EXPECT_TRUE(Read("autre.tun").contains("[Exact Tuning]"));
  EXPECT_TRUE(Read("air.kbm").contains("! Size of map:\n3\n"));
  EXPECT_EQ(Read("air.syx").size(), 408);
}

TEST_F(MidiMenuTest, ScoreItemWritesTheMusicXmlScoreOfEveryVoice) {
  TFGrille* window = OpenSmall("air.snv");
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(main_->findChild<QAction*>("Exporterlapartition1")->isEnabled());
  dialogs_.Script(FileChoice{Path("air"), 0});  // typed without extension
  main_->findChild<QAction*>("Exporterlapartition1")->trigger();
  ASSERT_EQ(dialogs_.Requests().size(), 1u);
  EXPECT_EQ(dialogs_.Requests()[0].FileName, "air.musicxml");
  EXPECT_EQ(dialogs_.Requests()[0].Filters, QStringList{"Partitions MusicXML (*.musicxml)"});
  EXPECT_EQ(prompts_.Texts(), std::vector<std::string>{Path("air.musicxml").toStdString() + " enregistré"});
  const std::string score = Read("air.musicxml").toStdString();
  EXPECT_NE(score.find("<score-partwise version=\"4.0\">"), std::string::npos);
  EXPECT_NE(score.find("<work-title>air</work-title>"), std::string::npos);
  // One part per voice.
  int parts = 0;
  for (std::size_t at = score.find("<part id="); at != std::string::npos; at = score.find("<part id=", at + 1)) ++parts;
  EXPECT_EQ(parts, window->Grid()->RowCount() - 1);
}

TEST_F(MidiMenuTest, TheScoreSaysADiapasonOtherThan440) {
  for (const auto& [setting, said] : {std::pair{"415", true}, std::pair{"440", false}}) {
    SCOPED_TRACE(setting);
    main_->ReadSettings(IniFile::Parse(std::string("[Midi]\ndiapason=") + setting + "\n"),
                        Path("sonavel.ini").toStdString(), "/opt/sonavel/bin/sonavel");
    Make(Rows{{"1"}, {"A3"}});
    dialogs_.Script(FileChoice{Path(QString("la") + setting + ".musicxml"), 0});
    main_->exportScore();
    const std::string score = Read(QString::fromStdString(std::string("la") + setting + ".musicxml")).toStdString();
    EXPECT_EQ(score.find("Diapason : la = 415 Hz") != std::string::npos, said) << score;
    EXPECT_EQ(score.find("<credit") != std::string::npos, said);
  }
}

TEST_F(MidiMenuTest, DecliningTheSyntaxQuestionWritesNoScore) {
  Make(Rows{{"1", "1"}, {"A", "H"}});
  dialogs_.Script(FileChoice{Path("faute.musicxml"), 0});
  prompts_.Script(Answer::No);
  main_->exportScore();
  EXPECT_FALSE(QFileInfo::exists(Path("faute.musicxml")));
  ASSERT_EQ(prompts_.AskedList().size(), 1u);
  EXPECT_EQ(prompts_.AskedList()[0].Kind, PromptKind::Confirmation);
}

}  // namespace
}  // namespace sonavel::testing
