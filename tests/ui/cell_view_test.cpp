// What the tablature windows show besides the texts: the pitch read-out in the status bar and in
// tooltips, the faults marked in the grid, the mute list beside its voices, the windows' places, the
// columns' widths and the instrument's name.
#include <QHeaderView>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>

#include "commands_fixture.h"
#include "midi/tmidi.h"
#include "ui/pitch_readout.h"
#include "ui/window_placement.h"

namespace sonavel::testing {
namespace {

class CellViewTest : public CommandsTest {
 protected:
  QString StatusReadout() {
    QCoreApplication::processEvents();
    auto* label = main_->findChild<PitchReadoutLabel*>();
    return label ? label->text() : QString("(no read-out)");
  }
  static QVariant Data(TFGrille* window, int col, int row, int role) {
    return window->Grid()->model()->data(window->Grid()->model()->index(row, col), role);
  }
};

TEST_F(CellViewTest, ReadoutOfTheCurrentCell) {
  TFGrille* window = Make({{"1", "1", "1", "1"}, {"C3", "=", "S", "AB"}, {"E3-1", "E3-1", "E3-1", "E3-1"}});
  struct Case {
    const char* name;
    int col;
    int row;
    const char* readout;
  } cases[] = {
      {"a just cell", 0, 2,
       "Voix 2, colonne 1 : E3-1 ; 325,93 Hz, -19,551 cents du tempéré (E3) ; "
       "voix 1 (C3) : 5/4 au-dessus, +386,314 cents"},
      {"a held cell", 1, 1,
       "Voix 1, colonne 2 : tenue de C3 ; 260,74 Hz, -5,865 cents du tempéré (C3) ; "
       "voix 2 (E3-1) : 5/4 au-dessous, -386,314 cents"},
      {"a silent cell", 2, 1, "Voix 1, colonne 3 : silence"},
      {"a faulty cell", 3, 1, "Voix 1, colonne 4 : faute, Note exprimée plusieurs fois"},
      {"the durations", 1, 0, "Colonne 2 : durée 1 temps"},
  };
  for (const Case& c : cases) {
    window->Grid()->SetCursor(c.col, c.row);
    EXPECT_EQ(StatusReadout(), QString::fromUtf8(c.readout)) << c.name;
  }

  // Typing changes what the current cell sounds against.
  window->Grid()->SetCursor(0, 2);
  window->Grid()->SetCell(0, 1, "G2");
  EXPECT_EQ(StatusReadout(), QStringLiteral("Voix 2, colonne 1 : E3-1 ; 325,93 Hz, -19,551 cents du tempéré (E3) ; "
                                            "voix 1 (G2) : 5/3 au-dessus, +884,359 cents"));
  // Played Pythagorean, the comma is left out.
  PythagoreanButtonOf(*main_)->click();
  EXPECT_TRUE(StatusReadout().contains(QStringLiteral("voix 1 (G2) : 27/16 au-dessus")));
  PythagoreanButtonOf(*main_)->click();

  // A tooltip tells the same of any cell, one fact a line.
  EXPECT_EQ(Data(window, 1, 2, Qt::ToolTipRole).toString(),
            QStringLiteral("Voix 2, colonne 2 : E3-1\n325,93 Hz, -19,551 cents du tempéré (E3)\n"
                           "voix 1 (G2) : 5/3 au-dessus, +884,359 cents"));

  // Without a tablature window the read-out is empty.
  window->Consort()->MarkSaved();
  main_->closeTablature();
  Settle();
  EXPECT_EQ(StatusReadout(), QString());
}

TEST_F(CellViewTest, ReadoutFollowsTheActiveWindow) {
  TFGrille* a = Make({{"1"}, {"C3"}, {"G3"}});
  TFGrille* b = Make({{"1"}, {"D3"}, {"F#3"}});
  b->Grid()->SetCursor(0, 2);
  EXPECT_TRUE(StatusReadout().contains(QStringLiteral("81/64")));
  a->Grid()->SetCursor(0, 2);
  Activate(a);
  EXPECT_TRUE(StatusReadout().contains(QStringLiteral("3/2 au-dessus")));
}

TEST_F(CellViewTest, FaultsMarkedFromTheCheckUntilCorrected) {
  TFGrille* window = Make({{"1", "1", "1", "1", "1"}, {"A", "B", "C", "D", "E"}, {"A", "A~", "B", "D", "HH"}});
  prompts_.Script(Answer::Ok);
  prompts_.Script(Answer::Ok);
  main_->checkSyntax();
  // The boxes keep their texts and say where.
  const auto& asked = prompts_.AskedList();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].Text, "glissando mal employé");
  EXPECT_EQ(asked[0].Informative, "Voix 2, colonne 3 (glissando parti de la colonne 2)");
  EXPECT_EQ(asked[1].Text, "Aucune indication dans la cellule.");
  EXPECT_EQ(asked[1].Informative, "Voix 2, colonne 5");

  // Both cells are tinted, with their message in the tooltip; the others are not.
  EXPECT_TRUE(Data(window, 2, 2, Qt::BackgroundRole).isValid());
  EXPECT_TRUE(Data(window, 4, 2, Qt::BackgroundRole).isValid());
  EXPECT_FALSE(Data(window, 1, 2, Qt::BackgroundRole).isValid());
  EXPECT_FALSE(Data(window, 2, 1, Qt::BackgroundRole).isValid());
  // Underlined as well, which the selection's colour does not hide.
  EXPECT_TRUE(Data(window, 2, 2, Qt::FontRole).value<QFont>().underline());
  EXPECT_FALSE(Data(window, 1, 2, Qt::FontRole).value<QFont>().underline());
  EXPECT_TRUE(Data(window, 2, 2, Qt::ToolTipRole).toString().startsWith(QStringLiteral("Faute : glissando mal employé")));

  // Corrected where the "~" was written, the glide's mark goes; the other stays until corrected.
  window->Grid()->SetCell(1, 2, "A");
  EXPECT_FALSE(Data(window, 2, 2, Qt::BackgroundRole).isValid());
  EXPECT_TRUE(Data(window, 4, 2, Qt::BackgroundRole).isValid());
  window->Grid()->SetCell(4, 2, "E");
  EXPECT_FALSE(Data(window, 4, 2, Qt::BackgroundRole).isValid());

  // A check run by playing marks too, without a box.
  window->Grid()->SetCell(0, 1, "X");
  main_->play();
  main_->stop();
  EXPECT_TRUE(Data(window, 0, 1, Qt::BackgroundRole).isValid());
  EXPECT_EQ(prompts_.AskedList().size(), 2u);
}

// A duration written "1,5" is a fault of its column: shown first, tinted in the duration row with its
// message, until it is written as the notation means it.
TEST_F(CellViewTest, BadlyWrittenDurationsAreMarkedUntilCorrected) {
  TFGrille* window = Make({{"1", "1,5"}, {"A", "B"}});
  prompts_.Script(Answer::Ok);
  main_->checkSyntax();
  ASSERT_EQ(prompts_.AskedList().size(), 1u);
  EXPECT_EQ(prompts_.AskedList()[0].Informative, "Durée de la colonne 2");
  EXPECT_TRUE(Data(window, 1, 0, Qt::BackgroundRole).isValid());
  EXPECT_FALSE(Data(window, 0, 0, Qt::BackgroundRole).isValid());
  EXPECT_TRUE(Data(window, 1, 0, Qt::ToolTipRole).toString().startsWith(QStringLiteral("Faute : Durée mal écrite")));
  window->Grid()->SetCell(1, 0, "3/2");
  EXPECT_FALSE(Data(window, 1, 0, Qt::BackgroundRole).isValid());
}

TEST_F(CellViewTest, MuteListStaysBesideItsVoices) {
  TFGrille* window = New("8", "13");
  ASSERT_NE(window, nullptr);
  // A window too low for its thirteen voices, as a cascade leaves it.
  window->parentWidget()->resize(520, 260);
  QCoreApplication::processEvents();
  TGridSonavel& grid = *window->Grid();
  QListWidget& list = *MuteListOf(window);
  // The entry beside the middle of grid row `row`, as the window shows them; null when the row is
  // out of view.
  auto entryBeside = [&](int row) -> QListWidgetItem* {
    const QRect cell = grid.visualRect(grid.model()->index(row, 0));
    if (!grid.viewport()->rect().contains(cell.center())) return nullptr;
    const int y = grid.viewport()->mapTo(window, cell.center()).y();
    const int x = list.viewport()->mapTo(window, QPoint(4, 0)).x();
    return list.itemAt(list.viewport()->mapFrom(window, QPoint(x, y)));
  };
  auto check = [&](const char* when) {
    int seen = 0;
    for (int row = 1; row < grid.RowCount(); ++row) {
      const QRect cell = grid.visualRect(grid.model()->index(row, 0));
      if (!grid.viewport()->rect().contains(cell.center())) continue;
      ++seen;
      QListWidgetItem* entry = entryBeside(row);
      EXPECT_EQ((entry ? entry->text() : QString("(none)")).toStdString(), std::to_string(row)) << when << ", row " << row;
    }
    EXPECT_GT(seen, 2) << when;
  };
  check("unscrolled");
  grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
  QCoreApplication::processEvents();
  ASSERT_GT(grid.verticalScrollBar()->value(), 0) << "the window shows every voice: nothing to scroll";
  check("grid scrolled to the end");
  // Scrolling the list scrolls the grid, by whole rows.
  list.verticalScrollBar()->setValue(2 * grid.DefaultRowHeight() + 5);
  QCoreApplication::processEvents();
  EXPECT_EQ(grid.verticalScrollBar()->value(), 2);
  check("list scrolled");
  // Checking the entry beside voice 6 mutes voice 6.
  QListWidgetItem* entry = entryBeside(6);
  ASSERT_NE(entry, nullptr);
  entry->setCheckState(Qt::Checked);
  EXPECT_TRUE(window->Consort()->IsMuted(6));
  EXPECT_FALSE(window->Consort()->IsMuted(5) || window->Consort()->IsMuted(7));
}

TEST_F(CellViewTest, NewWindowsOpenInsideTheWorkspace) {
  const QRect workspace = MdiAreaOf(*main_)->viewport()->rect();
  for (int i = 0; i < 6; ++i) {
    TFGrille* window = New("4", i % 2 ? "3" : "12");
    ASSERT_NE(window, nullptr);
    const QRect place = window->parentWidget()->geometry();
    EXPECT_TRUE(workspace.contains(place)) << "window " << i << " at " << place.x() << "," << place.y() << " "
                                           << place.width() << "x" << place.height();
  }
  // Cascaded: the windows do not all stand at the same place.
  const auto windows = MdiAreaOf(*main_)->subWindowList();
  EXPECT_NE(windows[0]->pos(), windows[1]->pos());
}

TEST_F(CellViewTest, MosaicGivesEachWindowTheWholeWidth) {
  for (int i = 0; i < 3; ++i) ASSERT_NE(New("4", "2"), nullptr);
  main_->findChild<QAction*>("mosaque1")->trigger();
  const QSize room = MdiAreaOf(*main_)->viewport()->size();
  int top = 0;
  QList<QMdiSubWindow*> windows = MdiAreaOf(*main_)->subWindowList();
  std::sort(windows.begin(), windows.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
  for (QMdiSubWindow* sub : windows) {
    EXPECT_EQ(sub->x(), 0);
    EXPECT_EQ(sub->width(), room.width());
    EXPECT_EQ(sub->y(), top);
    top += sub->height();
  }
  EXPECT_EQ(top, room.height());
}

TEST_F(CellViewTest, ColumnsWidenToTheirLongestText) {
  TFGrille* window = Make({{"1", "1", "1"}, {"A", "B", "C"}});
  TGridSonavel& grid = *window->Grid();
  const int usual = grid.horizontalHeader()->defaultSectionSize();
  EXPECT_EQ(grid.columnWidth(1), usual);
  grid.SetCell(1, 1, "AbCDEFGAbCDEFG");
  const int wide = grid.fontMetrics().horizontalAdvance(QStringLiteral("AbCDEFGAbCDEFG"));
  EXPECT_GT(grid.columnWidth(1), wide);
  EXPECT_EQ(grid.columnWidth(0), usual);
  // The durations are bold.
  grid.SetCell(2, 0, "12345/678910");
  QFont bold = grid.font();
  bold.setBold(true);
  EXPECT_GT(grid.columnWidth(2), QFontMetrics(bold).horizontalAdvance(QStringLiteral("12345/678910")));
  // The long text moved away by a deleted column: the column takes its usual width back.
  grid.SetCell(1, 1, "B");
  EXPECT_EQ(grid.columnWidth(1), usual);
  grid.SetSelection({0, 1, 0, 1});
  main_->deleteColumn();
  EXPECT_GT(grid.columnWidth(1), usual);
  EXPECT_EQ(grid.columnWidth(0), usual);
}

TEST_F(CellViewTest, InstrumentNamedBesideItsNumber) {
  auto* name = main_->findChild<QLabel*>("LInstrument");
  ASSERT_NE(name, nullptr);
  struct Case {
    int program;
    const char* name;
  } cases[] = {{20, "Orgue d'église"}, {1, "Piano acoustique"}, {41, "Violon"}, {0, "Piano acoustique"}};
  for (const Case& c : cases) {
    InstrumentEditOf(*main_)->SetValeur(c.program);
    EXPECT_EQ(name->text(), QString::fromUtf8(c.name)) << c.program;
  }
  // A tablature's own instrument, put back on the control when its window comes back.
  TFGrille* a = OpenSmall("a.snv");  // instrument 20
  TFGrille* b = New("2", "2");
  InstrumentEditOf(*main_)->SetValeur(41);
  Activate(a);
  EXPECT_EQ(name->text(), QStringLiteral("Orgue d'église"));
  Activate(b);
  EXPECT_EQ(name->text(), QStringLiteral("Violon"));
}

TEST_F(CellViewTest, MainWindowFitsTheScreenWithItsFrame) {
  const QRect area = main_->screen()->availableGeometry();
  const QRect framed = main_->geometry().marginsAdded(WindowFrame(*main_));
  EXPECT_TRUE(area.contains(framed)) << framed.x() << "," << framed.y() << " " << framed.width() << "x"
                                     << framed.height() << " in " << area.width() << "x" << area.height();
  // Settings from a larger screen are brought within this one, frame included.
  EXPECT_EQ(FitWithFrame(QRect(217, 175, 960, 640), QRect(0, 0, 1280, 800), QMargins(4, 30, 4, 4)),
            QRect(217, 156, 960, 640));
  EXPECT_EQ(FitWithFrame(QRect(0, 0, 2000, 1000), QRect(0, 0, 1280, 800), QMargins(4, 30, 4, 4)),
            QRect(4, 30, 1272, 766));
}

// The embedded synthesizer where no sound card opened.
class SoundlessSynth : public RecordingBackend {
 public:
  bool Silent() const override { return true; }
};

TEST_F(CellViewTest, StatusBarSharedByHintsReadoutAndNotice) {
  TMidi soundless(std::make_unique<SoundlessSynth>());
  soundless.OpenDevice();
  ScriptedPrompts prompts;
  ScriptedFileDialogs dialogs;
  TFInterface window(soundless, prompts, dialogs, dir_.path());
  window.show();
  QCoreApplication::processEvents();
  auto* readout = window.findChild<PitchReadoutLabel*>();
  auto* notice = window.findChild<QLabel*>("NoAudioDeviceNotice");
  ASSERT_TRUE(readout && notice);
  // The notice stands at the right end, the read-out before it.
  EXPECT_LT(readout->x(), notice->x());
  EXPECT_GE(notice->geometry().right(), window.statusBar()->width() - 30);
  // A menu hint is a passing message: the read-out and the notice stay.
  window.statusBar()->showMessage(QStringLiteral("Nouveau fichier au format Sonavel/HTML"));
  EXPECT_TRUE(readout->isVisible() && notice->isVisible());
  window.statusBar()->clearMessage();
  EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty());
}

}  // namespace
}  // namespace sonavel::testing
