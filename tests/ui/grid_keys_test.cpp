// Where the keys act: the grid's shortcuts only in the grid, a key during playback only stops it,
// Enter moves on to the next voice.
#include <QLineEdit>
#include <QPointer>

#include "commands_fixture.h"
#include "ui/tbarredoutils.h"

namespace sonavel::testing {
namespace {

class GridKeysTest : public CommandsTest {
 protected:
  // Two columns, three voices; the cursor's cell has a note, and one cell is empty.
  TFGrille* MakeSmall() {
    TFGrille* window = Make({{"1", "1"}, {"A3", "B"}, {"C3", "E-1"}, {"E3", ""}});
    window->Grid()->SetCursor(1, 2);
    return window;
  }
  // Gives the focus to widget, in its window made active, as a user's click does.
  static void FocusOn(QWidget* widget) {
    widget->window()->activateWindow();
    QApplication::setActiveWindow(widget->window());
    widget->setFocus();
    QCoreApplication::processEvents();
  }
  static bool EditorOpen(TFGrille* window) {
    const auto* editor = window->Grid()->viewport()->findChild<QLineEdit*>();
    return editor && editor->isVisible();
  }
  QLineEdit* OpenCellEditor(TFGrille* window) {
    window->Grid()->edit(window->Grid()->Model().index(window->Grid()->Row(), window->Grid()->Col()));
    auto* editor = window->Grid()->viewport()->findChild<QLineEdit*>();
    if (editor) FocusOn(editor);
    return editor;
  }
};

struct Key {
  const char* name;
  QKeyCombination key;
};
const Key GridKeys[] = {
    {"ajouter une colonne", Qt::SHIFT | Qt::Key_T},   {"ajouter une voix", Qt::SHIFT | Qt::Key_V},
    {"insérer une colonne", Qt::CTRL | Qt::Key_T},    {"insérer une voix", Qt::CTRL | Qt::Key_L},
    {"supprimer la colonne", Qt::CTRL | Qt::ALT | Qt::Key_T},
    {"supprimer la voix", Qt::CTRL | Qt::ALT | Qt::Key_V},
    {"= partout", Qt::CTRL | Qt::Key_Equal},          {"note+", Qt::CTRL | Qt::Key_A},
    {"note-", Qt::CTRL | Qt::Key_G},                  {"dièze", Qt::CTRL | Qt::Key_D},
    {"bémol", Qt::CTRL | Qt::Key_B},                  {"comma+", Qt::CTRL | Qt::Key_P},
    {"comma-", Qt::CTRL | Qt::Key_M},
};

// A key as a keyboard sends it: a letter with Shift types its capital.
void Press(QWidget* widget, QKeyCombination key) {
  if (key.keyboardModifiers() == Qt::ShiftModifier && key.key() >= Qt::Key_A && key.key() <= Qt::Key_Z) {
    QTest::keyClick(widget, static_cast<char>('A' + (key.key() - Qt::Key_A)), Qt::ShiftModifier);
  } else {
    QTest::keyClick(widget, key.key(), key.keyboardModifiers());
  }
}

// Each editing shortcut with the focus in each kind of field: it changes the tablature from the grid
// only; anywhere else the tablature stays as it was and the field gets the key.
TEST_F(GridKeysTest, EditingShortcutsActInTheGridOnly) {
  enum Place { Grid, CellEditor, MeasureLine, InstrumentField, DialogField };
  const std::pair<Place, const char*> places[] = {{Grid, "la grille"},
                                                  {CellEditor, "une cellule ouverte"},
                                                  {MeasureLine, "la ligne de mesure"},
                                                  {InstrumentField, "le champ de l'instrument"},
                                                  {DialogField, "un dialogue"}};
  for (const Key& key : GridKeys) {
    for (const auto& [place, where] : places) {
      const std::string name = std::string(key.name) + " dans " + where;
      TFGrille* window = MakeSmall();
      const Rows before = Texts(window);
      InstrumentEditOf(*main_)->SetValeur(2);
      QWidget* target = nullptr;
      switch (place) {
        case Grid: target = window->Grid(); break;
        case CellEditor: target = OpenCellEditor(window); break;
        case MeasureLine: target = MeasureEditOf(window); break;
        case InstrumentField: target = InstrumentEditOf(*main_); break;
        case DialogField:
          SizeDialogOf(*main_)->show();
          target = SizeDialogOf(*main_)->columnsEdit;
          break;
      }
      ASSERT_NE(target, nullptr) << name;
      if (place != CellEditor) FocusOn(target);
      Press(target, key.key);
      // What the editor took as typed text is not kept.
      if (place == CellEditor) QTest::keyClick(target, Qt::Key_Escape);
      if (place == Grid) {
        EXPECT_NE(Texts(window), before) << name;
      } else {
        EXPECT_EQ(Texts(window), before) << name;
        EXPECT_EQ(InstrumentEditOf(*main_)->Valeur(), 2) << name;
      }
      SizeDialogOf(*main_)->hide();
      window->closeWithoutAsking();
      QCoreApplication::processEvents();
    }
  }
}

// What the fields do with those keys is what any text field does.
TEST_F(GridKeysTest, TextFieldsKeepTheirOwnKeys) {
  TFGrille* window = MakeSmall();
  const Rows before = Texts(window);
  MeasureEditOf(window)->setText("4/4");
  FocusOn(MeasureEditOf(window));
  MeasureEditOf(window)->end(false);
  QTest::keyClicks(MeasureEditOf(window), " Valse Triste");
  EXPECT_EQ(MeasureEditOf(window)->text(), "4/4 Valse Triste");
  // Select all, then type over it.
  QTest::keyClick(MeasureEditOf(window), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(MeasureEditOf(window), "3/4");
  EXPECT_EQ(MeasureEditOf(window)->text(), "3/4");

  FocusOn(InstrumentEditOf(*main_));
  QTest::keyClick(InstrumentEditOf(*main_), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(InstrumentEditOf(*main_), "41");
  EXPECT_EQ(InstrumentEditOf(*main_)->Valeur(), 41);

  // A cell being typed: Shift+T types T, Ctrl+A selects what is typed.
  window->Grid()->SetCursor(0, 1);
  QLineEdit* editor = OpenCellEditor(window);
  ASSERT_NE(editor, nullptr);
  editor->setText("C4");
  QTest::keyClick(editor, 'T', Qt::ShiftModifier);
  EXPECT_EQ(editor->text(), "C4T");
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(editor->selectedText(), "C4T");
  EXPECT_EQ(Texts(window), before);
  EXPECT_EQ(window->Grid()->ColCount(), 2);
}

TEST_F(GridKeysTest, AKeyDuringPlaybackOnlyStopsIt) {
  TFGrille* window = MakeSmall();
  const Rows before = Texts(window);
  for (const QKeyCombination key : {QKeyCombination(Qt::Key_G), Qt::CTRL | Qt::Key_A, Qt::SHIFT | Qt::Key_T,
                                    QKeyCombination(Qt::Key_Return), QKeyCombination(Qt::Key_Space)}) {
    const std::string name = QKeySequence(key).toString().toStdString();
    FocusOn(window->Grid());
    main_->play();
    ASSERT_TRUE(main_->PlaybackClock().Active()) << name;
    const int row = window->Grid()->Row();
    Press(window->Grid(), key);
    EXPECT_FALSE(main_->PlaybackClock().Active()) << name;
    EXPECT_EQ(Texts(window), before) << name;
    EXPECT_FALSE(EditorOpen(window)) << name;
    EXPECT_EQ(window->Grid()->Row(), row) << name;
  }
  // Stopped, the keys work again.
  window->Grid()->SetCursor(1, 2);
  Press(window->Grid(), Qt::CTRL | Qt::Key_A);
  EXPECT_EQ(window->Grid()->Cell(1, 2), "F-1");
}

TEST_F(GridKeysTest, SpacePlaysFromTheGridAndAnyKeyStops) {
  TFGrille* window = MakeSmall();
  FocusOn(window->Grid());
  Press(window->Grid(), QKeyCombination(Qt::Key_Space));
  EXPECT_TRUE(main_->PlaybackClock().Active());
  EXPECT_FALSE(EditorOpen(window));
  Press(window->Grid(), QKeyCombination(Qt::Key_Space));
  EXPECT_FALSE(main_->PlaybackClock().Active());
  // In a cell being typed, Space is a space.
  QLineEdit* editor = OpenCellEditor(window);
  ASSERT_NE(editor, nullptr);
  editor->setText("E");
  Press(editor, QKeyCombination(Qt::Key_Space));
  EXPECT_FALSE(main_->PlaybackClock().Active());
  EXPECT_EQ(editor->text(), "E ");
}

TEST_F(GridKeysTest, EnterKeepsTheTextAndMovesToTheNextVoice) {
  TFGrille* window = MakeSmall();
  window->Grid()->SetCursor(0, 1);
  FocusOn(window->Grid());
  struct Step {
    const char* typed;
    Qt::KeyboardModifiers modifiers;
    int col, row;  // where the cursor is after the key
  } steps[] = {
      {"g", Qt::NoModifier, 0, 2},     // the next voice
      {"d", Qt::NoModifier, 0, 3},
      {"f", Qt::NoModifier, 1, 1},     // after the last voice, the first of the next column
      {"a", Qt::ShiftModifier, 1, 1},  // Shift+Enter: the previous voice, none above the first
      {"", Qt::ShiftModifier, 1, 1},
  };
  for (const Step& step : steps) {
    const int col = window->Grid()->Col();
    const int row = window->Grid()->Row();
    if (*step.typed) {
      QTest::keyClicks(window->Grid(), step.typed);
      QWidget* editor = QApplication::focusWidget();
      ASSERT_NE(editor, window->Grid()) << step.typed;
      QTest::keyClick(editor, Qt::Key_Return, step.modifiers);
      EXPECT_EQ(window->Grid()->Cell(col, row), QString(step.typed).toUpper().toStdString()) << step.typed;
    } else {
      QTest::keyClick(window->Grid(), Qt::Key_Return, step.modifiers);
    }
    EXPECT_EQ(window->Grid()->Col(), step.col) << step.typed;
    EXPECT_EQ(window->Grid()->Row(), step.row) << step.typed;
    EXPECT_FALSE(EditorOpen(window)) << step.typed;
  }
}

// The octave buttons on the forms the examples write: the note sounds an octave higher, its
// neighbour keeps its octave, and one undo takes both cells back.
TEST_F(GridKeysTest, OctaveButtonsMoveTheNoteThatSoundsInOneStep) {
  TFGrille* window = Make({{"1", "1"}, {"E3-1", "G"}});
  const Rows before = Texts(window);
  window->Grid()->SetCursor(0, 1);
  EditToolbarOf(*main_)->octaveUpButton->click();
  EXPECT_EQ(Texts(window)[1], (std::vector<std::string>{"E4-1", "G3"}));
  EXPECT_EQ(window->Consort()->CellAt(1, 0)->Octave, 4);
  EXPECT_EQ(window->Consort()->CellAt(1, 1)->Octave, 3);
  EXPECT_TRUE(window->Consort()->IsModified());
  EXPECT_EQ(window->History()->count(), 1);
  EXPECT_EQ(window->History()->undoText(), "l'octave +");
  window->History()->undo();
  EXPECT_EQ(Texts(window), before);
  EXPECT_FALSE(window->Consort()->IsModified());
  window->History()->redo();
  EXPECT_EQ(Texts(window)[1], (std::vector<std::string>{"E4-1", "G3"}));
  EditToolbarOf(*main_)->octaveDownButton->click();
  EditToolbarOf(*main_)->octaveDownButton->click();
  EXPECT_EQ(Texts(window)[1], (std::vector<std::string>{"E2-1", "G3"}));
}

}  // namespace
}  // namespace sonavel::testing
