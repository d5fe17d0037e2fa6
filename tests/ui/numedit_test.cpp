// TNumEdit: bounds, clamping, the change event and the mouse drag; the dialogs.
#include <QSignalSpy>
#include <QTest>

#include "ui/tdvxcol.h"
#include "ui/tfapropos.h"
#include "ui/tnumedit.h"
#include "ui_fixture.h"

namespace sonavel::testing {
namespace {

// Sets the minimum, then the maximum, then the value. The loop at the end of BoundsRules checks
// that this order leaves each stored value as given: a maximum below the current minimum would be
// ignored.
TNumEdit* Bounded(int min, int max, int value) {
  auto* edit = new TNumEdit;
  edit->SetValeurMin(min);
  edit->SetValeurMax(max);
  edit->SetValeur(value);
  return edit;
}

// Each case types into a control bounded 0..128 that holds 2. "300" is clamped to 128 and its text
// rewritten, and "+7" becomes 7 shown as "7". "-", "", "12a" and a number too long for an int keep
// the value 2 and leave the text as typed.
TEST(NumEdit, TypedTextIsClampedOrKept) {
  struct Case {
    const char* typed;
    int value;
    const char* text;
  } cases[] = {
      {"300", 128, "128"}, {"-5", 0, "0"}, {"64", 64, "64"}, {"-", 2, "-"}, {"", 2, ""}, {"12a", 2, "12a"},
      {"+7", 7, "7"},      {"99999999999", 2, "99999999999"},
  };
  for (const Case& c : cases) {
    // A new control for each case, so one case's value or signals never reach the next.
    std::unique_ptr<TNumEdit> edit(Bounded(0, 128, 2));
    QSignalSpy changes(edit.get(), &TNumEdit::Change);
    edit->setText(c.typed);
    EXPECT_EQ(edit->Valeur(), c.value) << c.typed;
    EXPECT_EQ(edit->text(), c.text) << c.typed;
    // Change is emitted even for the cases whose value stays at 2.
    EXPECT_GE(changes.count(), 1) << c.typed;
  }
}

TEST(NumEdit, BoundsRules) {
  TNumEdit fresh;  // equal bounds: no bounds at all
  fresh.SetValeur(-1000);
  EXPECT_EQ(fresh.Valeur(), -1000);
  EXPECT_EQ(fresh.text(), "-1000");

  // Bounds 0..50 holding 7; each call below is checked against the state the previous ones left.
  std::unique_ptr<TNumEdit> edit(Bounded(0, 50, 7));
  edit->SetValeurMax(-3);  // below the minimum: ignored
  EXPECT_EQ(edit->ValeurMax(), 50);
  edit->SetValeurMin(60);  // above the maximum: ignored
  EXPECT_EQ(edit->ValeurMin(), 0);
  edit->SetValeurMin(10);  // the value follows a raised minimum
  EXPECT_EQ(edit->Valeur(), 10);
  edit->SetValeurMax(5);  // ignored: below the minimum
  EXPECT_EQ(edit->Valeur(), 10);

  // Built in the stored order from a fresh control, like the program's instances.
  for (auto [min, max, value] : {std::tuple{1, 600, 1}, {1, 50, 1}, {0, 128, 2}, {0, 50, 7}}) {
    std::unique_ptr<TNumEdit> built(Bounded(min, max, value));
    EXPECT_EQ(built->ValeurMin(), min);
    EXPECT_EQ(built->ValeurMax(), max);
    EXPECT_EQ(built->Valeur(), value);
  }
}

// Pressing at y=20 and moving to y=10 raises 7 to 17, so 10 pixels up add 10. Moving to y=500
// would go far below zero and stops at the minimum, 0.
TEST(NumEdit, DragUpRaisesDownLowers) {
  std::unique_ptr<TNumEdit> edit(Bounded(0, 50, 7));
  edit->show();
  QTest::mousePress(edit.get(), Qt::LeftButton, {}, QPoint(5, 20));
  // A raw event, so the move carries the left button as held while no button changes.
  QMouseEvent up(QEvent::MouseMove, QPointF(5, 10), edit->mapToGlobal(QPointF(5, 10)), Qt::NoButton,
                 Qt::LeftButton, {});
  QApplication::sendEvent(edit.get(), &up);
  EXPECT_EQ(edit->Valeur(), 17);
  QMouseEvent down(QEvent::MouseMove, QPointF(5, 500), edit->mapToGlobal(QPointF(5, 500)), Qt::NoButton,
                   Qt::LeftButton, {});
  QApplication::sendEvent(edit.get(), &down);
  EXPECT_EQ(edit->Valeur(), 0);
  QTest::mouseRelease(edit.get(), Qt::LeftButton, {}, QPoint(5, 500));
  // Dragging is read directly; after the release, a move with no button held must leave the value
  // at 0.
  EXPECT_FALSE(edit->Dragging);
  QMouseEvent after(QEvent::MouseMove, QPointF(5, 0), edit->mapToGlobal(QPointF(5, 0)), Qt::NoButton,
                    Qt::NoButton, {});
  QApplication::sendEvent(edit.get(), &after);
  EXPECT_EQ(edit->Valeur(), 0);
  // The right button does not drag.
  QTest::mousePress(edit.get(), Qt::RightButton, {}, QPoint(5, 20));
  EXPECT_FALSE(edit->Dragging);
}

// An empty temporary folder has no GPL.txt, so the box names the file and says it is missing. Once
// the file is written there, a new box shows its text, read-only.
TEST(AboutBox, ShowsTheLicenseOrSaysItIsMissing) {
  QTemporaryDir folder;
  TFAPropos missing(folder.path());
  EXPECT_TRUE(missing.licenseText->toPlainText().contains("GPL.txt"));
  EXPECT_TRUE(missing.licenseText->toPlainText().contains("introuvable"));

  QFile license(folder.filePath("GPL.txt"));
  ASSERT_TRUE(license.open(QIODevice::WriteOnly));
  license.write("GNU GENERAL PUBLIC LICENSE\nVersion 3, 29 June 2007\n");
  license.close();
  TFAPropos present(folder.path());
  EXPECT_TRUE(present.licenseText->toPlainText().startsWith("GNU GENERAL PUBLIC LICENSE"));
  EXPECT_TRUE(present.licenseText->isReadOnly());
}

}  // namespace
}  // namespace sonavel::testing
