// The pitch pane under the grid: shown from the Fenêtres menu, its columns where the grid's are,
// following the texts, the cursor and the mute list; a click on a note selects its cell; the read-out.
#include <QAction>
#include <QHeaderView>
#include <QScrollBar>

#include "commands_fixture.h"
#include "ui/lattice_view.h"
#include "ui/pitch_pane.h"
#include "ui/pitch_readout.h"
#include "ui/pitch_view.h"

namespace sonavel::testing {
namespace {

class PitchViewTest : public CommandsTest {
 protected:
  TFGrille* Shown(const Rows& rows) {
    main_->findChild<QAction*>("hauteursexactes1")->trigger();
    TFGrille* window = Make(rows);
    if (!window) return nullptr;
    PitchPaneOf(window)->Rebuild();
    return window;
  }
  static PitchView& View(TFGrille* window) { return *PitchPaneOf(window)->pitchView; }
  // A point on the note of `voice` in `column`, found as the pointer would find it.
  static std::optional<QPoint> PointOn(TFGrille* window, int voice, int column) {
    const QRect rect = View(window).ColumnRect(column);
    for (int y = 0; y < rect.height(); ++y) {
      const QPoint p(rect.center().x(), y);
      if (const auto hit = View(window).HitAt(p); hit && hit->Voice == voice) return p;
    }
    return std::nullopt;
  }
};

TEST_F(PitchViewTest, TheWindowsMenuShowsAndHidesThePaneOfEveryWindow) {
  TFGrille* first = Make({{"1", "1"}, {"C", "E"}});
  TFGrille* second = Make({{"1"}, {"G"}});
  QAction* action = main_->findChild<QAction*>("hauteursexactes1");
  ASSERT_NE(action, nullptr);
  EXPECT_FALSE(action->isChecked());
  EXPECT_FALSE(PitchPaneOf(first)->isVisible());
  action->trigger();
  EXPECT_TRUE(PitchPaneOf(first)->isVisible());
  EXPECT_TRUE(PitchPaneOf(second)->isVisible());
  // A window opened afterwards shows it too.
  TFGrille* third = Make({{"1"}, {"A"}});
  EXPECT_TRUE(PitchPaneOf(third)->isVisibleTo(third));
  action->trigger();
  EXPECT_FALSE(PitchPaneOf(first)->isVisible());
  EXPECT_FALSE(PitchPaneOf(third)->isVisible());
}

TEST_F(PitchViewTest, ColumnsStayUnderTheGridsColumnsWhenItScrolls) {
  Rows rows = {std::vector<std::string>(60, "1"), std::vector<std::string>(60, "C"), std::vector<std::string>(60, "E-1")};
  TFGrille* window = Shown(rows);
  ASSERT_NE(window, nullptr);
  window->parentWidget()->resize(1000, 500);
  TGridSonavel& grid = *window->Grid();
  grid.setColumnWidth(3, 150);  // one wider column: the pane follows the grid's widths
  auto aligned = [&](int column) {
    const int gridX = grid.viewport()->mapToGlobal(QPoint(grid.columnViewportPosition(column), 0)).x();
    const QRect rect = View(window).ColumnRect(column);
    return !rect.isEmpty() && gridX == View(window).mapToGlobal(rect.topLeft()).x();
  };
  QCoreApplication::processEvents();
  for (int column : {0, 3, 4}) EXPECT_TRUE(aligned(column)) << column;
  grid.SetCursor(40, 1);  // scrolls the grid
  QCoreApplication::processEvents();
  ASSERT_GT(grid.horizontalHeader()->offset(), 0);
  EXPECT_TRUE(aligned(40));
  EXPECT_EQ(View(window).ColumnRect(0), QRect()) << "scrolled out, as in the grid";
}

TEST_F(PitchViewTest, ThePaneFollowsTheTextsTheCursorAndTheMuteList) {
  TFGrille* window = Shown({{"1", "1", "2"}, {"A3", "C4", "="}, {"C3", "E-1", "S"}});
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(View(window).Picture().Marks.size(), 4u);
  window->Grid()->SetCell(2, 2, "G");
  PitchPaneOf(window)->Rebuild();
  EXPECT_EQ(View(window).Picture().Marks.size(), 5u);

  // The highlighted column and the lattice follow the cursor, as they follow playback.
  window->Grid()->SetCursor(1, 1);
  EXPECT_EQ(View(window).HighlightedColumn(), 1);
  EXPECT_EQ(PitchPaneOf(window)->latticeView->Sounding(), (std::vector<LatticePoint>{{0, 0}, {0, 1}}));  // C, E-1

  MuteListOf(window)->item(1)->setCheckState(Qt::Checked);
  for (const PitchMark& mark : View(window).Picture().Marks) EXPECT_EQ(mark.Muted, mark.Voice == 2);
  EXPECT_EQ(PitchPaneOf(window)->latticeView->Sounding(), (std::vector<LatticePoint>{{0, 0}}));
}

TEST_F(PitchViewTest, ClickingANoteSelectsTheCellUnderThePointer) {
  TFGrille* window = Shown({{"1", "1", "2"}, {"A3", "C4", "="}, {"C3", "E-1", "S"}});
  ASSERT_NE(window, nullptr);
  for (const auto& [voice, column] : std::vector<std::pair<int, int>>{{2, 1}, {1, 2}, {2, 0}}) {
    const auto point = PointOn(window, voice, column);
    ASSERT_TRUE(point) << voice << "," << column;
    QTest::mouseClick(&View(window), Qt::LeftButton, {}, *point);
    EXPECT_EQ(window->Grid()->Row(), voice);
    EXPECT_EQ(window->Grid()->Col(), column);
  }
  // Where nothing sounds (voice 2 is silent in column 3) a click selects nothing.
  window->Grid()->SetCursor(0, 1);
  const QRect silent = View(window).ColumnRect(2);
  QTest::mouseClick(&View(window), Qt::LeftButton, {}, QPoint(silent.center().x(), silent.bottom() - 1));
  EXPECT_EQ(window->Grid()->Col(), 0);
}

TEST_F(PitchViewTest, TheReadOutGivesTheNoteItsFrequencyAndItsRatiosToTheOtherVoices) {
  TFGrille* window = Shown({{"1", "1", "2"}, {"A3", "C4", "="}, {"C3", "E-1", "S"}});
  ASSERT_NE(window, nullptr);
  const auto point = PointOn(window, 2, 1);
  ASSERT_TRUE(point);
  // The pane reads a note as the grid's tooltip and the status bar read its cell.
  const QString text = View(window).ReadOut(*View(window).HitAt(*point));
  EXPECT_EQ(text, window->Inspector()->CellTooltip(1, 2));
  EXPECT_TRUE(text.startsWith("Voix 2, colonne 2 : E3-1")) << text.toStdString();
  EXPECT_TRUE(text.contains("325,93 Hz, -19,551 cents du tempéré (E3)")) << text.toStdString();
  EXPECT_TRUE(text.contains("voix 1 (C4) : 8/5 au-dessous, -813,686 cents")) << text.toStdString();  // a sixth under C4
  // The held C4 in column 3, with nothing else sounding.
  const QString held = View(window).ReadOut(*View(window).HitAt(*PointOn(window, 1, 2)));
  EXPECT_TRUE(held.startsWith("Voix 1, colonne 3 : tenue de C4")) << held.toStdString();
  EXPECT_TRUE(held.contains("521,48 Hz")) << held.toStdString();
  EXPECT_FALSE(held.contains("voix 2")) << held.toStdString();
}

}  // namespace
}  // namespace sonavel::testing
