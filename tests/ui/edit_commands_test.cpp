// The Edit menu, the edit toolbar and the hidden menu of editing shortcuts.
#include <QListWidget>
#include <QMenuBar>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStatusBar>

#include "commands_fixture.h"
#include "ui/tbarredoutils.h"

namespace sonavel::testing {
namespace {

using EditCommandsTest = CommandsTest;

// Four columns and three voices, with row 0 holding the durations. Tests that change the cells
// copy these rows back, cell by cell, to start again.
const Rows FourByThree = {{"1", "1", "1/2", "2"},
                          {"A3", "B", "C4", "D"},
                          {"C3", "E-1", "G", "S"},
                          {"E3", "F#", "=", "A"}};

TEST_F(EditCommandsTest, ToolbarHasTwelvePictureButtonsInItsGrid) {
  TBarreDOutils* bar = EditToolbarOf(*main_);
  EXPECT_TRUE(bar->windowFlags() & Qt::Tool);
  EXPECT_TRUE(bar->windowFlags() & Qt::WindowStaysOnTopHint);
  // The bar is 140×40: seven 20-pixel columns by two 20-pixel rows. Twelve buttons fill it, so the
  // top slots at x 80 and x 120 stay empty.
  EXPECT_EQ(bar->size(), QSize(140, 40));
  struct Place {
    QToolButton* button;
    int x, y;
  } places[] = {{bar->octaveUpButton, 0, 0}, {bar->octaveDownButton, 0, 20}, {bar->noteUpButton, 20, 0},
                {bar->noteDownButton, 20, 20},     {bar->sharpButton, 40, 0},        {bar->flatButton, 40, 20},
                {bar->commaUpButton, 60, 0},      {bar->commaDownButton, 60, 20},  {bar->columnLeftButton, 80, 20},
                {bar->voiceUpButton, 100, 0},       {bar->voiceDownButton, 100, 20},    {bar->columnRightButton, 120, 20}};
  for (const Place& p : places) {
    EXPECT_EQ(p.button->geometry(), QRect(p.x, p.y, 20, 20)) << p.button->objectName().toStdString();
    // Each button must carry a picture that renders at 16×16, not only a text.
    EXPECT_FALSE(p.button->icon().pixmap(16, 16).isNull()) << p.button->objectName().toStdString();
  }
  EXPECT_EQ(bar->octaveUpButton->toolTip(), "hausser d'une octave");
}

// Each case applies the model's command directly to one window. It then runs the button or
// shortcut on a second window with identical texts and cursor, and requires the same texts and
// cursor afterwards.
TEST_F(EditCommandsTest, ButtonsAndShortcutsRunTheirCommandOnTheActiveWindowOnly) {
  TBarreDOutils* bar = EditToolbarOf(*main_);
  // Each button and shortcut against the model's own command on the same cell.
  struct Case {
    QToolButton* button;
    const char* shortcut;
    void (*command)(TConsort&);
  } cases[] = {
      {bar->noteUpButton, "note1", [](TConsort& m) { m.StepLetter(true); }},
      {bar->noteDownButton, "note2", [](TConsort& m) { m.StepLetter(false); }},
      {bar->sharpButton, "dize1", [](TConsort& m) { m.Sharpen(); }},
      {bar->flatButton, "bmol1", [](TConsort& m) { m.Flatten(); }},
      {bar->commaUpButton, "comma1", [](TConsort& m) { m.StepComma(true); }},
      {bar->commaDownButton, "comma2", [](TConsort& m) { m.StepComma(false); }},
      {bar->octaveUpButton, nullptr, [](TConsort& m) { m.StepOctave(true); }},
      {bar->octaveDownButton, nullptr, [](TConsort& m) { m.StepOctave(false); }},
      {bar->voiceUpButton, nullptr, [](TConsort& m) { m.MoveVoice(true); }},
      {bar->voiceDownButton, nullptr, [](TConsort& m) { m.MoveVoice(false); }},
      {bar->columnLeftButton, nullptr, [](TConsort& m) { m.MoveColumn(false); }},
      {bar->columnRightButton, nullptr, [](TConsort& m) { m.MoveColumn(true); }},
  };
  // Nothing happens, and nothing is asked, without a tablature window.
  for (const Case& c : cases) {
    // With no tablature window open, every button and shortcut must do nothing and ask nothing.
    // The check after the loop relies on the prompt list staying empty.
    c.button->click();
    if (c.shortcut) main_->findChild<QAction*>(QString::fromLatin1(c.shortcut))->trigger();
  }
  EXPECT_TRUE(prompts_.AskedList().empty());

  TFGrille* expected = Make(FourByThree);
  TFGrille* window = Make(FourByThree);
  for (const Case& c : cases) {
    for (const bool byShortcut : {false, true}) {
      // Only the first six commands have a hidden-menu shortcut; the octave, voice and column
      // buttons are tried by click alone.
      if (byShortcut && !c.shortcut) continue;
      for (TFGrille* w : {expected, window}) {
        // Both windows get the same check and the cursor on column 1, voice 2 (the "E-1" cell)
        // before each command, so they start from the same state.
        w->Consort()->CheckSyntax(false);
        w->Grid()->SetCursor(1, 2);
      }
      c.command(*expected->Consort());
      // The second window is made active, so the button or shortcut must reach it and not the
      // window the model command was just applied to.
      Activate(window);
      byShortcut ? main_->findChild<QAction*>(QString::fromLatin1(c.shortcut))->trigger() : c.button->click();
      const std::string name = c.button->objectName().toStdString();
      EXPECT_EQ(Texts(window), Texts(expected)) << name << (byShortcut ? " (shortcut)" : "");
      EXPECT_EQ(window->Grid()->Col(), expected->Grid()->Col()) << name;
      EXPECT_EQ(window->Grid()->Row(), expected->Grid()->Row()) << name;
      Activate(expected);
      for (TFGrille* w : {expected, window}) {
        for (int row = 0; row < 4; ++row) {
          // Copying back all 4×4 cells undoes any command, including those that move a voice or a
          // column, before the next case.
          for (int col = 0; col < 4; ++col) w->Grid()->SetCell(col, row, FourByThree[row][col]);
        }
      }
    }
  }
}

TEST_F(EditCommandsTest, HiddenMenuCarriesTheSixShortcuts) {
  QAction* menu = main_->findChild<QAction*>("tlcommandes1");
  ASSERT_NE(menu, nullptr);
  // The menu carrying the six shortcuts is not visible, yet its actions must still exist with
  // their keys.
  EXPECT_FALSE(menu->isVisible());
  EXPECT_EQ(menu->text(), "télécommandes");
  const std::pair<const char*, const char*> items[] = {{"note1", "Ctrl+A"}, {"note2", "Ctrl+G"}, {"dize1", "Ctrl+D"},
                                                       {"bmol1", "Ctrl+B"}, {"comma1", "Ctrl+P"}, {"comma2", "Ctrl+M"}};
  for (const auto& [name, key] : items) {
    ASSERT_NE(main_->findChild<QAction*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(main_->findChild<QAction*>(QString::fromLatin1(name))->shortcut(), QKeySequence(QString::fromLatin1(key))) << name;
  }
}

// Counts the letter keys that reach a widget (a modifier pressed alone reaches it, as it should).
struct KeyCounter : QObject {
  int letters = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    // In Qt, printable keys have codes below Qt::Key_Escape, while modifiers and special keys lie
    // above it, so only letter presses are counted. The filter returns false so every key still
    // goes on to the grid.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() < Qt::Key_Escape) ++letters;
    return false;
  }
};

TEST_F(EditCommandsTest, CtrlPInTheGridAddsACommaWithoutTheGridSeeingTheKey) {
  TFGrille* window = Make(FourByThree);
  ActivateMain();
  window->Grid()->SetCursor(0, 1);
  window->Grid()->setFocus();
  KeyCounter keys;
  window->Grid()->installEventFilter(&keys);
  // Ctrl+P raises the cell by a comma, A3 to A3+1. The counter staying at 0 shows that the
  // shortcut took the key before the grid received it.
  QTest::keyClick(window->Grid(), Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(window->Grid()->Cell(0, 1), "A3+1");
  EXPECT_EQ(keys.letters, 0);
  EXPECT_TRUE(window->Consort()->IsModified());
  // Ctrl+A, which a cell editor would take for "select all", reaches its command too.
  QTest::keyClick(window->Grid(), Qt::Key_A, Qt::ControlModifier);
  // Ctrl+A moves the letter up while keeping the octave and the comma: A3+1 becomes B3+1.
  EXPECT_EQ(window->Grid()->Cell(0, 1), "B3+1");
  EXPECT_EQ(keys.letters, 0);
  // In an open cell editor Ctrl+A is the editor's "select all" (see grid_keys_test.cpp).
}

TEST_F(EditCommandsTest, ToolbarActivationLeavesTheDurationRow) {
  TFGrille* window = Make(FourByThree);
  window->Grid()->SetCursor(2, 0);
  // Called directly, the activation moves a cursor on the duration row down to voice 1 in the same
  // column.
  main_->editToolbarActivated();
  EXPECT_EQ(window->Grid()->Row(), 1);
  EXPECT_EQ(window->Grid()->Col(), 2);
  // A cursor on a voice stays where it is.
  window->Grid()->SetCursor(3, 3);
  main_->editToolbarActivated();
  EXPECT_EQ(window->Grid()->Row(), 3);

  // The real way: the toolbar window becomes the active one, then its button acts on the tablature
  // window that was active before.
  window->Grid()->SetCursor(1, 0);
  ActivateMain();
  QCoreApplication::processEvents();
  EditToolbarOf(*main_)->ShowToolbar();
  // Making the toolbar the active window takes activation away from the main window. The button
  // must still act on the tablature window that was active before it.
  QApplication::setActiveWindow(EditToolbarOf(*main_));
  QCoreApplication::processEvents();
  ASSERT_EQ(QApplication::activeWindow(), EditToolbarOf(*main_));
  EXPECT_EQ(window->Grid()->Row(), 1);
  EditToolbarOf(*main_)->commaUpButton->click();
  // The cursor was moved to voice 1, column 1, whose "B" becomes "B+1". On the duration row the
  // comma would have had no note to raise.
  EXPECT_EQ(window->Grid()->Cell(1, 1), "B+1");
}

TEST_F(EditCommandsTest, ToolbarCloseBoxClearsTheOptionsCheckMark) {
  QAction* item = main_->findChild<QAction*>("Barredoutilsddition1");
  QCoreApplication::processEvents();  // the first activation shows the toolbar, as the item is ticked
  EXPECT_TRUE(EditToolbarOf(*main_)->isVisible());
  // Closing the toolbar by its close box must untick the Options item. Triggering the item then
  // shows and hides the toolbar again.
  EditToolbarOf(*main_)->close();
  EXPECT_FALSE(EditToolbarOf(*main_)->isVisible());
  EXPECT_FALSE(item->isChecked());
  item->trigger();
  EXPECT_TRUE(item->isChecked());
  EXPECT_TRUE(EditToolbarOf(*main_)->isVisible());
  item->trigger();
  EXPECT_FALSE(EditToolbarOf(*main_)->isVisible());
}

TEST_F(EditCommandsTest, EditMenuItemsHaveTheirShortcutsAndHelp) {
  struct Item {
    const char* name;
    const char* shortcut;
    int help;
  } items[] = {{"temps1", "Shift+T", 1007},     {"voix1", "Shift+V", 1007},      {"temps2", "Ctrl+T", 1007},
               {"voix2", "Ctrl+L", 1007},       {"temps3", "Ctrl+Alt+T", 1007},  {"voix3", "Ctrl+Alt+V", 1007},
               {"signedanslescellulesvides1", "Ctrl+=", 1007}, {"rsoudrelescolonnes1", "", 1007},
               {"vrifierlasyntaxe1", "", 0}};
  for (const Item& item : items) {
    // An empty shortcut string gives an empty key sequence, so these items have no key of their
    // own. Each must carry help context 1007, except the syntax check, which has 0.
    EXPECT_EQ(main_->findChild<QAction*>(QString::fromLatin1(item.name))->shortcut(), QKeySequence(QString::fromLatin1(item.shortcut))) << item.name;
    EXPECT_EQ(main_->findChild<QAction*>(QString::fromLatin1(item.name))->property("helpContext").toInt(), item.help) << item.name;
  }
  // "par lot" shows Ctrl+L, which inserts a voice.
  QAction* batch = main_->findChild<QAction*>("plusieurs1");
  // "par lot" shows Ctrl+L in its caption but has no shortcut, so the key stays with the
  // voice-adding item "voix2".
  EXPECT_TRUE(batch->shortcut().isEmpty());
  EXPECT_TRUE(batch->text().endsWith("\tCtrl+L"));
  EXPECT_EQ(batch->statusTip(), "ajouter plusieus lignes et/ou colonnes");
}

// The shape commands on a 4-column, 3-voice tablature.
TEST_F(EditCommandsTest, ShapeCommandsMoveTheTexts) {
  struct Case {
    const char* what;
    // The cursor sits at the selection's right, bottom corner.
    GridRect selection;  // left, top, right, bottom; the cursor at right, bottom
    void (TFInterface::*command)();
    Rows expected;
  } cases[] = {
      {"insert a column at 2 of 4", {2, 1, 2, 1}, &TFInterface::insertColumn,
       {{"1", "1", "", "1/2", "2"}, {"A3", "B", "", "C4", "D"}, {"C3", "E-1", "", "G", "S"}, {"E3", "F#", "", "=", "A"}}},
      {"insert a column, selection over columns 1 to 3, cursor on 3", {1, 1, 3, 2}, &TFInterface::insertColumn,
       {{"1", "", "1", "1/2", "2"}, {"A3", "", "B", "C4", "D"}, {"C3", "", "E-1", "G", "S"}, {"E3", "", "F#", "=", "A"}}},
      {"insert a column, selection over columns 1 to 3, cursor on 1", {3, 1, 1, 1}, &TFInterface::insertColumn,
       {{"1", "", "1", "1/2", "2"}, {"A3", "", "B", "C4", "D"}, {"C3", "", "E-1", "G", "S"}, {"E3", "", "F#", "=", "A"}}},
      {"add a column", {0, 1, 0, 1}, &TFInterface::addColumn,
       {{"1", "1", "1/2", "2", ""}, {"A3", "B", "C4", "D", ""}, {"C3", "E-1", "G", "S", ""}, {"E3", "F#", "=", "A", ""}}},
      {"insert a voice from the duration row", {1, 0, 1, 0}, &TFInterface::insertVoice,
       {{"1", "1", "1/2", "2"}, {"", "", "", ""}, {"A3", "B", "C4", "D"}, {"C3", "E-1", "G", "S"}, {"E3", "F#", "=", "A"}}},
      {"insert a voice at voice 2", {3, 2, 3, 2}, &TFInterface::insertVoice,
       {{"1", "1", "1/2", "2"}, {"A3", "B", "C4", "D"}, {"", "", "", ""}, {"C3", "E-1", "G", "S"}, {"E3", "F#", "=", "A"}}},
      {"add a voice", {0, 1, 0, 1}, &TFInterface::addVoice,
       {{"1", "1", "1/2", "2"}, {"A3", "B", "C4", "D"}, {"C3", "E-1", "G", "S"}, {"E3", "F#", "=", "A"}, {"", "", "", ""}}},
      {"delete voice 2 of 3", {0, 2, 0, 2}, &TFInterface::deleteVoice,
       {{"1", "1", "1/2", "2"}, {"A3", "B", "C4", "D"}, {"E3", "F#", "=", "A"}}},
      {"delete a voice, selection from the duration row to voice 2", {1, 0, 1, 2}, &TFInterface::deleteVoice,
       {{"1", "1", "1/2", "2"}, {"A3", "B", "C4", "D"}, {"C3", "E-1", "G", "S"}}},
      {"delete a column, selection over columns 1 to 2", {1, 1, 2, 3}, &TFInterface::deleteColumn,
       {{"1", "1/2", "2"}, {"A3", "C4", "D"}, {"C3", "G", "S"}, {"E3", "=", "A"}}},
  };
  for (const Case& c : cases) {
    TFGrille* window = Make(FourByThree);
    window->Grid()->SetSelection(c.selection);
    window->Consort()->CheckSyntax(false);
    (main_.get()->*c.command)();
    EXPECT_EQ(Texts(window), c.expected) << c.what;
    EXPECT_TRUE(window->Consort()->IsModified()) << c.what;
    EXPECT_FALSE(window->Consort()->LastCellOk()) << c.what;
    // The mute list follows the voices, and every voice cell has its object again.
    EXPECT_EQ(MuteListOf(window)->count(), window->Grid()->RowCount() - 1) << c.what;
    for (int row = 1; row < window->Grid()->RowCount(); ++row) {
      for (int col = 0; col < window->Grid()->ColCount(); ++col) {
        EXPECT_NE(window->Grid()->Object(col, row), nullptr) << c.what << " at " << col << "," << row;
      }
    }
    // Marked saved before closing, so no save prompt comes. After the loop the prompt list must
    // still be empty.
    window->Consort()->MarkSaved();
    main_->closeTablature();
    Settle();
  }
  EXPECT_TRUE(prompts_.AskedList().empty());
}

TEST_F(EditCommandsTest, DeletingTheCurrentLastColumnMovesCurrentColumn) {
  TFGrille* window = Make(FourByThree);
  window->Grid()->SetCursor(3, 1);
  // The current column is 3, the last one. Deleting it leaves 3 columns, and the current column
  // must move to 2, the new last.
  window->Consort()->GoToColumn(3);
  main_->deleteColumn();
  EXPECT_EQ(window->Grid()->ColCount(), 3);
  EXPECT_EQ(window->Consort()->CurrentColumn(), 2);
}

TEST_F(EditCommandsTest, DeleteVoiceLimits) {
  // One voice: nothing.
  TFGrille* one = Make({{"1", "1"}, {"A", "B"}});
  // With a single voice, deleting a voice must change nothing, not even the modified mark.
  main_->deleteVoice();
  EXPECT_EQ(one->Grid()->RowCount(), 2);
  EXPECT_FALSE(one->Consort()->IsModified());
  // Selection from the duration row with the cursor on the last voice: the message, nothing deleted.
  TFGrille* window = Make(FourByThree);
  window->Grid()->SetSelection({1, 0, 1, 3});
  // The selection runs from the duration row down to voice 3, the last. The command shows its
  // message and removes no voice.
  main_->deleteVoice();
  EXPECT_EQ(Texts(window), FourByThree);
  ASSERT_EQ(prompts_.Texts().size(), 1u);
  EXPECT_EQ(prompts_.Texts()[0], "Index de grille hors limites");
}

TEST_F(EditCommandsTest, SixteenVoicesAtMost) {
  // 17 rows are the duration row plus 16 voices, each of one column. Only the duration cell holds
  // "1"; the voice cells hold "A".
  Rows sixteen(17, std::vector<std::string>{"A"});
  sixteen[0][0] = "1";
  TFGrille* window = Make(sixteen);
  for (void (TFInterface::*command)() : {&TFInterface::addVoice, &TFInterface::insertVoice}) {
    (main_.get()->*command)();
    EXPECT_EQ(window->Grid()->RowCount(), 17);
    EXPECT_FALSE(window->Consort()->IsModified());
  }
  // The batch dialog adds columns but no voice.
  QTimer::singleShot(0, [this] {
    SizeDialogOf(*main_)->columnsEdit->setText("2");
    SizeDialogOf(*main_)->voicesEdit->setText("5");
    SizeDialogOf(*main_)->accept();
  });
  main_->addSeveral();
  EXPECT_EQ(window->Grid()->RowCount(), 17);
  // The 2 requested columns are added to the single one, 1 + 2 = 3, while the 5 requested voices
  // are dropped. The count stays at 16 voices.
  EXPECT_EQ(window->Grid()->ColCount(), 3);
  EXPECT_EQ(MuteListOf(window)->count(), 16);
  EXPECT_TRUE(prompts_.AskedList().empty());
}

TEST_F(EditCommandsTest, BatchAddsAtTheEndsAndRestoresTheDialog) {
  struct Case {
    const char* cols;
    const char* voices;
    bool ok;
    int expectCols, expectRows;
    bool modified;
  } cases[] = {{"0", "0", true, 4, 4, true}, {"2", "1", true, 6, 5, true}, {"3", "3", false, 4, 4, false}};
  for (const Case& c : cases) {
    TFGrille* window = Make(FourByThree);
    window->Consort()->CheckSyntax(false);
    QTimer::singleShot(0, [this, c] {
      TDVxCol* dialog = SizeDialogOf(*main_);
      EXPECT_EQ(dialog->windowTitle(), "Ajout de lignes et de colonnes");
      // The dialog opens with its column minimum at 0 and both values at 0. After it closes, both
      // minimums must be back at 1.
      EXPECT_EQ(dialog->columnsEdit->ValeurMin(), 0);
      EXPECT_EQ(dialog->columnsEdit->Valeur(), 0);
      EXPECT_EQ(dialog->voicesEdit->Valeur(), 0);
      dialog->columnsEdit->setText(c.cols);
      dialog->voicesEdit->setText(c.voices);
      c.ok ? dialog->accept() : dialog->reject();
    });
    main_->addSeveral();
    EXPECT_EQ(window->Grid()->ColCount(), c.expectCols) << c.cols << "/" << c.voices;
    EXPECT_EQ(window->Grid()->RowCount(), c.expectRows) << c.cols << "/" << c.voices;
    EXPECT_EQ(window->Consort()->IsModified(), c.modified) << c.cols << "/" << c.voices;
    EXPECT_EQ(window->Consort()->SyntaxOk(), !c.modified) << c.cols << "/" << c.voices;
    // When columns were added, the last cell is new and empty. Otherwise it is still FourByThree's
    // last voice cell, "A".
    EXPECT_EQ(window->Grid()->Cell(c.expectCols - 1, c.expectRows - 1), c.expectCols > 4 ? "" : "A");
    EXPECT_EQ(SizeDialogOf(*main_)->columnsEdit->ValeurMin(), 1);
    EXPECT_EQ(SizeDialogOf(*main_)->voicesEdit->ValeurMin(), 1);
    window->Consort()->MarkSaved();
    main_->closeTablature();
    Settle();
  }
}

TEST_F(EditCommandsTest, FillingEmptyCellsMarksTheTablatureModifiedWhenItWrote) {
  TFGrille* window = Make({{"1", ""}, {"A", ""}, {"", "B"}});
  main_->fillEmptyCells();
  // Empty voice cells get "=", while the empty duration cell of column 1 is left as it is.
  EXPECT_EQ(Texts(window), (Rows{{"1", ""}, {"A", "="}, {"=", "B"}}));
  EXPECT_TRUE(window->Consort()->IsModified());
  // Closing now asks whether to save the fill.
  prompts_.Script(Answer::Cancel);
  // The fill counts as an unsaved change. Closing asks Yes/No/Cancel, and Cancel keeps the window
  // open and active.
  main_->closeTablature();
  Settle();
  ASSERT_EQ(prompts_.AskedList().size(), 1u);
  EXPECT_EQ(prompts_.AskedList()[0].Choices, Buttons::YesNoCancel);
  EXPECT_EQ(main_->ActiveTablatureWindow(), window);
  // Nothing to fill: nothing changes, nothing is marked.
  window->Consort()->MarkSaved();
  main_->fillEmptyCells();
  EXPECT_FALSE(window->Consort()->IsModified());
}

TEST_F(EditCommandsTest, MergingHoldColumns) {
  TFGrille* window = Make({{"1", "1/2", "1/4"}, {"A", "=", "B"}, {"C", "=", "="}});
  main_->resolveColumns();
  // Column 1 holds only holds, so it merges into column 0, whose duration becomes 1 + 1/2 = 3/2.
  EXPECT_EQ(Texts(window), (Rows{{"3/2", "1/4"}, {"A", "B"}, {"C", "="}}));
  EXPECT_TRUE(window->Consort()->IsModified());
}

TEST_F(EditCommandsTest, ShortcutsOfTheEditMenu) {
  struct Case {
    QKeyCombination key;
    int cols, rows;
  } cases[] = {{Qt::SHIFT | Qt::Key_T, 5, 4}, {Qt::CTRL | Qt::Key_T, 5, 4}, {Qt::CTRL | Qt::ALT | Qt::Key_T, 3, 4},
               {Qt::CTRL | Qt::Key_L, 4, 5}, {Qt::SHIFT | Qt::Key_V, 4, 5}, {Qt::CTRL | Qt::ALT | Qt::Key_V, 4, 3}};
  // Shift+T and Ctrl+T add a column, Ctrl+Alt+T deletes one, Ctrl+L and Shift+V add a voice, and
  // Ctrl+Alt+V deletes one. Each case starts from a fresh FourByThree window.
  for (const Case& c : cases) {
    TFGrille* window = Make(FourByThree);
    ActivateMain();
    window->Grid()->SetCursor(1, 2);
    window->Grid()->setFocus();
    QTest::keyClick(window->Grid(), c.key.key(), c.key.keyboardModifiers());
    EXPECT_EQ(window->Grid()->ColCount(), c.cols) << QKeySequence(c.key).toString().toStdString();
    EXPECT_EQ(window->Grid()->RowCount(), c.rows) << QKeySequence(c.key).toString().toStdString();
    window->Consort()->MarkSaved();
    main_->closeTablature();
    Settle();
  }
  // In an open cell editor Shift+T types a T, as in any text field: the grid keeps its shape.
  {
    TFGrille* window = Make(FourByThree);
    ActivateMain();
    // Row 1, column 1 is the "B" cell. Escape must discard the typed "BT" and leave "B".
    window->Grid()->edit(window->Grid()->Model().index(1, 1));
    QLineEdit* editor = window->Grid()->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    editor->setText("B");
    QTest::keyClick(editor, 'T', Qt::ShiftModifier);
    EXPECT_EQ(window->Grid()->ColCount(), 4);
    EXPECT_EQ(editor->text(), "BT");
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(window->Grid()->Cell(1, 1), "B");
    window->Consort()->MarkSaved();
    main_->closeTablature();
    Settle();
  }
  // Ctrl+= fills the empty cells.
  TFGrille* window = Make({{"1", "1"}, {"A", ""}});
  ActivateMain();
  window->Grid()->setFocus();
  // Ctrl+= writes "=" into the one empty voice cell.
  QTest::keyClick(window->Grid(), Qt::Key_Equal, Qt::ControlModifier);
  EXPECT_EQ(window->Grid()->Cell(1, 1), "=");
}

TEST_F(EditCommandsTest, SyntaxCheckShowsEachFaultyCellAndCanBeStopped) {
  // One faulty cell: a plain message, the cell selected.
  TFGrille* window = Make({{"1", "1", "1"}, {"A", "H", "B"}, {"C", "D", "E"}});
  // The single fault, "H" at column 1, voice 1, gives a box with OK alone and puts the cursor on
  // that cell.
  main_->checkSyntax();
  ASSERT_EQ(prompts_.AskedList().size(), 1u);
  EXPECT_EQ(prompts_.AskedList()[0].Choices, Buttons::Ok);
  EXPECT_EQ(window->Grid()->Col(), 1);
  EXPECT_EQ(window->Grid()->Row(), 1);
  EXPECT_FALSE(window->Consort()->SyntaxOk());

  // Three faulty cells: each box offers "Arrêter"; stopping at the second ends the series there.
  prompts_.Clear();
  window->Grid()->SetCell(2, 2, "");
  window->Grid()->SetCell(0, 2, "CC");
  prompts_.Script(Answer::Ok);
  prompts_.Script(Answer::Stop);
  // The faults are column 1 voice 1, column 0 voice 2 and column 2 voice 2, reached row by row
  // from left to right. Stopping at the second box leaves the cursor on column 0, voice 2.
  main_->checkSyntax();
  ASSERT_EQ(prompts_.AskedList().size(), 2u);
  for (const auto& asked : prompts_.AskedList()) EXPECT_EQ(asked.Choices, Buttons::OkStop);
  EXPECT_EQ(window->Grid()->Col(), 0);
  EXPECT_EQ(window->Grid()->Row(), 2);

  // Answered OK throughout, every box comes, in the order of the check.
  prompts_.Clear();
  main_->checkSyntax();
  EXPECT_EQ(prompts_.AskedList().size(), 3u);
  // Answered OK throughout, all three boxes come, and the cursor ends on the last fault, column 2,
  // voice 2.
  EXPECT_EQ(window->Grid()->Col(), 2);
  EXPECT_EQ(window->Grid()->Row(), 2);
  // Faults shown leave nothing in the status bar; a correct tablature says so there, without a box.
  EXPECT_EQ(main_->statusBar()->currentMessage(), "");
  prompts_.Clear();
  // Writing "A" into the three faulty cells makes the check pass.
  for (const auto& [col, row] : {std::pair{1, 1}, {2, 2}, {0, 2}}) window->Grid()->SetCell(col, row, "A");
  main_->checkSyntax();
  EXPECT_TRUE(prompts_.AskedList().empty());
  EXPECT_TRUE(window->Consort()->SyntaxOk());
  EXPECT_EQ(main_->statusBar()->currentMessage(), "Aucune faute de syntaxe.");
}

}  // namespace
}  // namespace sonavel::testing
