// Édition → "Accorder juste": the cells rewritten, one step of the history, the status bar's count,
// and the lattice showing the pure triad at once.
#include <QStatusBar>
#include <algorithm>
#include <QTest>

#include "commands_fixture.h"
#include "notation/lattice.h"
#include "ui/lattice_view.h"

namespace sonavel::testing {
namespace {

class JustTuningUiTest : public CommandsTest {
 protected:
  QAction* Item() { return main_->findChild<QAction*>("accorderjuste1"); }
  QAction* Undo() { return main_->findChild<QAction*>("Annuler1"); }
};

// C, F, D minor, G, C, every common tone struck again in the same voice.
const Rows Pump = {{"1", "1", "1", "1", "1"},
                   {"C3", "C3", "D3", "D3", "C3"},
                   {"E3", "F3", "F3", "G3", "G3"},
                   {"G3", "A3", "A3", "B3", "C4"}};

// The sorted points the lattice shows.
std::vector<LatticePoint> Shown(const LatticeView& lattice) {
  std::vector<LatticePoint> points = lattice.Sounding();
  std::sort(points.begin(), points.end());
  return points;
}

TEST_F(JustTuningUiTest, TunesTheWholeTablatureInOneStepAndSaysHowItWent) {
  main_->findChild<QAction*>("hauteursexactes1")->trigger();  // the pitch view and the lattice shown
  TFGrille* window = Make(Pump);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(Item(), nullptr);
  auto* lattice = window->findChild<LatticeView*>("LatticeView");
  ASSERT_NE(lattice, nullptr);
  // Before: the Pythagorean E, four fifths right of C.
  const std::vector<LatticePoint> pythagorean = {{0, 0}, {1, 0}, {4, 0}};
  EXPECT_TRUE(QTest::qWaitFor([&] { return Shown(*lattice) == pythagorean; }));
  EXPECT_EQ(Item()->property("helpContext").toInt(), 1007);
  window->Grid()->SetCursor(0, 1);
  Item()->trigger();
  const Rows tuned = {{"1", "1", "1", "1", "1"},
                      {"C3", "C3", "D3-1", "D3-1", "C3-1"},
                      {"E3-1", "F3", "F3", "G3-1", "G3-1"},
                      {"G3", "A3-1", "A3-1", "B3-2", "C4-1"}};
  EXPECT_EQ(Texts(window), tuned);
  EXPECT_EQ(main_->statusBar()->currentMessage(), QString::fromUtf8("10 cellules changées, 15 paires consonantes justes sur 15"));
  EXPECT_EQ(window->History()->count(), 1);
  EXPECT_EQ(Undo()->text(), QString::fromUtf8("Annuler l'accord juste"));
  EXPECT_FALSE(window->Consort()->SyntaxOk());

  // The lattice of the cursor's column shows the just triad as a triangle, without a further step.
  const std::vector<LatticePoint> triangle = {{0, 0}, {0, 1}, {1, 0}};  // C, E-1, G
  EXPECT_TRUE(QTest::qWaitFor([&] { return Shown(*lattice) == triangle; }));

  Undo()->trigger();
  EXPECT_EQ(Texts(window), Pump);
}

TEST_F(JustTuningUiTest, TunesOnlyTheSelectedColumns) {
  const Rows three = {{"1", "1", "1"}, {"C3", "C3", "C3"}, {"E3", "E3", "E3"}, {"G3", "G3", "G3"}};
  TFGrille* window = Make(three);
  ASSERT_NE(window, nullptr);
  window->Grid()->SetSelection(GridRect{1, 1, 2, 3});
  Item()->trigger();
  EXPECT_EQ(Texts(window)[2], (std::vector<std::string>{"E3", "E3-1", "E3-1"}));
  EXPECT_EQ(main_->statusBar()->currentMessage().left(18), QString::fromUtf8("2 cellules changée"));
}

TEST_F(JustTuningUiTest, ATablatureAlreadyJustLeavesNoStep) {
  // Already just: nothing to change, no step in the history, and the count says so.
  TFGrille* window = Make({{"1"}, {"C3"}, {"E3-1"}, {"G3"}});
  ASSERT_NE(window, nullptr);
  Item()->trigger();
  EXPECT_EQ(window->History()->count(), 0);
  EXPECT_EQ(main_->statusBar()->currentMessage(), QString::fromUtf8("0 cellule changée, 3 paires consonantes justes sur 3"));
}

}  // namespace
}  // namespace sonavel::testing
