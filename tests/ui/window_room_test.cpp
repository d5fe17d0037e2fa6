// Room for the grid: the splitters between the grid, the pitch view and the lattice; the window
// arrangements inside the workspace; the lattice's names inside the lattice.
#include <QAction>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QSplitter>

#include "commands_fixture.h"
#include "notation/lattice.h"
#include "ui/lattice_painter.h"
#include "ui/lattice_view.h"
#include "ui/pitch_pane.h"

namespace sonavel::testing {
namespace {

class WindowRoomTest : public CommandsTest {
 protected:
  void ShowPitchViews() { main_->findChild<QAction*>("hauteursexactes1")->trigger(); }
  // The frame on a 1280 x 800 desktop.
  void DesktopSize() {
    // Once the frame has been kept on the test platform's small screen, as it is after showing.
    QTest::qWait(450);
    main_->showNormal();
    main_->resize(1280, 800);
    QCoreApplication::processEvents();
  }
  QList<QMdiSubWindow*> Subs() const { return MdiAreaOf(*main_)->subWindowList(); }
  QRect Workspace() const { return {QPoint(0, 0), MdiAreaOf(*main_)->viewport()->size()}; }
  void Arrange(const char* item) {
    main_->findChild<QAction*>(item)->trigger();
    QCoreApplication::processEvents();
  }
};

TEST_F(WindowRoomTest, TheGridKeepsTwoThirdsOfTheWidthAndTheSplitIsRemembered) {
  DesktopSize();
  ShowPitchViews();
  TFGrille* first = OpenSmall("a.snv");
  ASSERT_NE(first, nullptr);
  QCoreApplication::processEvents();
  QList<int> across = LatticeSplitOf(first)->sizes();
  ASSERT_EQ(across.size(), 2);
  EXPECT_GT(across[1], 0);  // the lattice is there
  EXPECT_GE(across[0] * 3, (across[0] + across[1]) * 2);
  QList<int> down = PitchSplitOf(first)->sizes();
  EXPECT_GT(down[0], 0);
  EXPECT_GT(down[1], 0);

  // The user drags the lattice's edge to the right: the lattice narrower, and so in the next window.
  QSplitterHandle* handle = LatticeSplitOf(first)->handle(1);
  const QPoint grip(handle->width() / 2, handle->height() / 2);
  QTest::mousePress(handle, Qt::LeftButton, {}, grip);
  QTest::mouseMove(handle, grip + QPoint(80, 0));
  QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(80, 0));
  across = LatticeSplitOf(first)->sizes();
  const double share = static_cast<double>(across[1]) / (across[0] + across[1]);
  TFGrille* second = OpenSmall("b.snv");
  QCoreApplication::processEvents();
  const QList<int> next = LatticeSplitOf(second)->sizes();
  EXPECT_NEAR(static_cast<double>(next[1]) / (next[0] + next[1]), share, 0.02);
  EXPECT_LT(share, 1.0 / 3.0);
}

// Mosaic, cascade and minimising all, with one to six windows and the pitch view on: every window
// wholly inside the workspace, none smaller than what it shows needs.
TEST_F(WindowRoomTest, ArrangementsKeepEveryWindowWholeInTheWorkspace) {
  DesktopSize();
  ShowPitchViews();
  for (int count = 1; count <= 6; ++count) {
    OpenSmall(QStringLiteral("piece%1.snv").arg(count));
    ASSERT_EQ(Subs().size(), count);
    ASSERT_GE(Workspace().width(), 1200);
    for (const char* item : {"mosaque1", "cascade1"}) {
      Arrange(item);
      const std::string name = std::string(item) + " with " + std::to_string(count);
      for (QMdiSubWindow* sub : Subs()) {
        EXPECT_TRUE(Workspace().contains(sub->geometry())) << name;
        EXPECT_GE(sub->width(), sub->minimumSizeHint().width()) << name;
        EXPECT_GE(sub->height(), sub->minimumSizeHint().height()) << name;
        if (std::string(item) == "cascade1") {
          EXPECT_GE(sub->width() * 3, Workspace().width() * 2 - 3) << name;
          EXPECT_GE(sub->height() * 3, Workspace().height() * 2 - 3) << name;
        }
      }
      EXPECT_FALSE(MdiAreaOf(*main_)->horizontalScrollBar()->isVisible()) << name;
      EXPECT_FALSE(MdiAreaOf(*main_)->verticalScrollBar()->isVisible()) << name;
    }
  }
  // Six strips would be shorter than a window can be: the mosaic makes rows of tiles.
  Arrange("mosaque1");
  QSet<int> lefts;
  for (QMdiSubWindow* sub : Subs()) lefts.insert(sub->x());
  EXPECT_GT(lefts.size(), 1);

  // Minimising all, one window maximised.
  Subs().front()->showMaximized();
  Arrange("toutrduire1");
  for (QMdiSubWindow* sub : Subs()) {
    EXPECT_TRUE(sub->isMinimized());
    EXPECT_TRUE(Workspace().contains(sub->geometry()));
  }
}

// A name is written right of its point: the rightmost point leaves room for it ("C+1", not "C+").
TEST_F(WindowRoomTest, TheLatticeFitsItsNames) {
  const std::vector<LatticePoint> points = {{0, 0}, {4, -1}, {1, 0}, {-1, 1}};
  const QFontMetricsF metrics(LatticeNameFont(QFont()));
  for (const double width : {200.0, 260.0, 320.0}) {
    const LatticeScene scene = FitLatticeWithNames(points, points, width, 160.0, 40.0, metrics);
    ASSERT_TRUE(scene.Named()) << width;
    for (const LatticePoint& p : points) {
      const QRectF name = LatticeNameRect(scene, p, metrics);
      EXPECT_LE(name.right(), width) << LatticeName(p) << " at width " << width;
      EXPECT_GE(name.top(), 0.0) << LatticeName(p) << " at width " << width;
    }
  }
}

}  // namespace
}  // namespace sonavel::testing
