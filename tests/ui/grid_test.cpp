// The tablature window and its grid: typing rules, the grid as the model sees it, the key-down and
// click handlers, the measure line and the mute list.
#include <QLineEdit>

#include "ui/key_rules.h"
#include "ui_fixture.h"

namespace sonavel::testing {
namespace {

TEST(KeyRules, RewritesNoteLettersAndSilence) {
  struct Case {
    char typed;
    const char* cell;
    char expected;
  } cases[] = {
      {'a', "", 'A'}, {'c', "", 'C'}, {'d', "x", 'D'}, {'e', "", 'E'}, {'f', "", 'F'}, {'g', "", 'G'},
      {'s', "", 'S'}, {'b', "", 'B'}, {'b', "+1", 'B'}, {'b', "E", 'b'}, {'b', "Bb", 'b'}, {'b', "e", 'B'},
      {'h', "", 'h'}, {'#', "C", '#'}, {'=', "", '='}, {'A', "", 'A'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RewriteTypedChar(c.typed, c.cell), c.expected) << c.typed << " in '" << c.cell << "'";
  }
}

using GridTest = UiTest;

// Where a typed key goes: the open cell editor, or the grid.
QWidget* KeyTarget(TGridSonavel& grid) {
  for (auto* editor : grid.viewport()->findChildren<QLineEdit*>()) {
    if (editor->isVisible()) return editor;
  }
  return &grid;
}

TEST_F(GridTest, TypingFollowsTheNoteRules) {
  struct Case {
    const char* before;
    const char* keys;
    const char* expected;
  } cases[] = {{"", "eb", "Eb"}, {"", "b", "B"},       {"", "s", "S"},   {"", "h", "h"},
               {"", "bb", "Bb"}, {"", "c#+1", "C#+1"}, {"", "a3", "A3"},
               // A key typed on a cell replaces its text, so "b" starts a new note B there.
               {"E", "b", "B"},  {"=", "b", "B"},     {"Eb", "gb", "Gb"},
               // '<' cannot be stored in a file: it is never typed into a cell.
               {"", "a<3", "A3"}, {"E", "<", "E"}};
  TFGrille* window = New("3", "2");
  ASSERT_NE(window, nullptr);
  TGridSonavel& grid = *window->Grid();
  grid.setFocus();
  for (const Case& c : cases) {
    grid.SetCell(1, 1, c.before);
    grid.SetCursor(1, 1);
    // The first key goes to the grid, which opens the cell's editor; the others go to the editor.
    for (const char* key = c.keys; *key; ++key) QTest::keyClick(KeyTarget(grid), *key);
    QTest::keyClick(KeyTarget(grid), Qt::Key_Return);
    QCoreApplication::processEvents();  // the editor commits its text on the next turn of the loop
    EXPECT_EQ(grid.Cell(1, 1), c.expected) << c.keys;
  }
}

TEST_F(GridTest, TypingInsideAnEditedCellFollowsItsText) {
  TFGrille* window = New("3", "2");
  TGridSonavel& grid = *window->Grid();
  grid.setFocus();
  grid.SetCell(0, 1, "E");
  grid.SetCursor(0, 1);
  QTest::keyClick(&grid, Qt::Key_F2);
  QWidget* editor = KeyTarget(grid);
  ASSERT_NE(editor, &grid);
  QTest::keyClick(editor, Qt::Key_End);
  QTest::keyClicks(editor, "b-1");
  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(grid.Cell(0, 1), "Eb-1");
  EXPECT_TRUE(window->Consort()->IsModified());
}

TEST_F(GridTest, RowZeroIsBold) {
  TFGrille* window = OpenSmall();
  const QAbstractItemModel* model = window->Grid()->model();
  EXPECT_TRUE(model->data(model->index(0, 1), Qt::FontRole).value<QFont>().bold());
  EXPECT_FALSE(model->data(model->index(1, 1), Qt::FontRole).value<QFont>().bold());
  EXPECT_EQ(model->data(model->index(0, 1), Qt::DisplayRole).toString(), "1/2");
}

TEST_F(GridTest, SelectionAndCursorAsTheModelSeesThem) {
  TFGrille* window = New("6", "3");
  TGridSonavel& grid = *window->Grid();
  grid.SetSelection({4, 3, 1, 0});  // reversed corners
  EXPECT_EQ(grid.Selection(), (GridRect{1, 0, 4, 3}));
  EXPECT_EQ(grid.Col(), 1);  // the cursor goes to the rectangle's Right/Bottom as given
  EXPECT_EQ(grid.Row(), 0);
  window->Consort()->Select(-1, 4);
  EXPECT_EQ(grid.Selection(), (GridRect{4, 0, 4, 3}));
  EXPECT_EQ(grid.Col(), 4);
  EXPECT_EQ(grid.Row(), 3);
  grid.SetCursor(99, 99);
  EXPECT_EQ(grid.Col(), 5);
  EXPECT_EQ(grid.Row(), 3);
  EXPECT_GE(grid.VisibleColCount(), 1);
  grid.SetEditing(false);
  EXPECT_FALSE(grid.Editing());
  EXPECT_EQ(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
  grid.SetEditing(true);
  EXPECT_TRUE(grid.Editing());
}

TEST_F(GridTest, CursorMovesShowTheColumnAndSetTheCurrentColumn) {
  TFGrille* window = New("8", "2");
  window->Grid()->SetCursor(4, 1);
  EXPECT_EQ(TacetLabelOf(window)->text(), "5 tacet");
  EXPECT_EQ(window->Consort()->CurrentColumn(), 4);
}

// A key stops playback and makes the cells unchecked, but only a text typed marks the tablature
// modified: switching windows by the keyboard leaves a saved tablature saved.
TEST_F(GridTest, AnyKeyStopsPlaybackButOnlyTypedTextMarksTheTablatureModified) {
  TFGrille* window = OpenSmall();
  TConsort& consort = *window->Consort();
  ASSERT_FALSE(consort.IsModified());
  main_->play();
  ASSERT_TRUE(main_->PlaybackClock().Active());
  consort.CheckSyntax(false);
  backend_->Clear();
  window->Grid()->setFocus();
  QTest::keyClick(window->Grid(), Qt::Key_Right);
  EXPECT_FALSE(main_->PlaybackClock().Active());
  EXPECT_FALSE(consort.IsModified());
  EXPECT_FALSE(consort.SyntaxOk());
  EXPECT_FALSE(consort.LastCellOk());
  for (int channel = 1; channel <= 16; ++channel) EXPECT_EQ(AllNotesOffOn(channel), 1) << channel;
  EXPECT_TRUE(IdleButtonOf(*main_)->isChecked());
  EXPECT_TRUE(window->Grid()->Editing());
  // A modifier alone counts as a key too.
  consort.CheckSyntax(false);
  QTest::keyPress(window->Grid(), Qt::Key_Control);
  QTest::keyRelease(window->Grid(), Qt::Key_Control);
  EXPECT_FALSE(consort.SyntaxOk());
  EXPECT_FALSE(consort.IsModified());
  // The text typed, once the cell editor closes.
  const int col = window->Grid()->Col();
  const int row = window->Grid()->Row();
  QTest::keyClick(KeyTarget(*window->Grid()), Qt::Key_G);
  EXPECT_FALSE(consort.IsModified());
  QTest::keyClick(KeyTarget(*window->Grid()), Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(window->Grid()->Cell(col, row), "G") << col << "," << row;
  EXPECT_TRUE(consort.IsModified());
}

TEST_F(GridTest, EditingTheMeasureMarksTheTablatureModified) {
  TFGrille* window = OpenSmall();
  ASSERT_FALSE(window->Consort()->IsModified());
  EXPECT_EQ(window->MeasureLine(), "3/4");
  MeasureEditOf(window)->setFocus();
  MeasureEditOf(window)->selectAll();
  QTest::keyClicks(MeasureEditOf(window), "6/8");
  EXPECT_TRUE(window->Consort()->IsModified());
  EXPECT_EQ(window->MeasureLine(), "6/8");
}

TEST_F(GridTest, MuteListFollowsTheVoicesAndSilencesAVoiceAtOnce) {
  TFGrille* window = New("3", "4");
  backend_->Clear();
  ASSERT_EQ(MuteListOf(window)->count(), 4);
  EXPECT_EQ(MuteListOf(window)->item(0)->text(), "1");
  EXPECT_EQ(MuteListOf(window)->item(3)->text(), "4");

  MuteListOf(window)->item(1)->setCheckState(Qt::Checked);
  EXPECT_TRUE(window->Consort()->IsMuted(2));
  EXPECT_FALSE(window->Consort()->IsMuted(1));
  EXPECT_EQ(AllNotesOffOn(2), 1);
  EXPECT_EQ(AllNotesOffOn(1), 0);

  // A fifth voice: the list grows and keeps its marks; one voice less shrinks it.
  window->Grid()->SetRowCount(6);
  window->UpdateVoiceList();
  ASSERT_EQ(MuteListOf(window)->count(), 5);
  EXPECT_EQ(MuteListOf(window)->item(4)->text(), "5");
  EXPECT_EQ(MuteListOf(window)->item(1)->checkState(), Qt::Checked);
  window->Grid()->SetRowCount(5);
  window->UpdateVoiceList();
  EXPECT_EQ(MuteListOf(window)->count(), 4);

  // Unchecking sounds nothing.
  backend_->Clear();
  MuteListOf(window)->item(1)->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(window->Consort()->IsMuted(2));
  EXPECT_EQ(AllNotesOffOn(2), 0);
}

}  // namespace
}  // namespace sonavel::testing
