// The undo history of a tablature window: every kind of edit undone and done again, the Edit menu's
// items, the modified mark at the state saved, and playback stopped by an undo.
#include <QLineEdit>
#include <QMenu>

#include "commands_fixture.h"
#include "ui/tbarredoutils.h"
#include "ui/tdvxcol.h"

namespace sonavel::testing {
namespace {

class UndoTest : public CommandsTest {
 protected:
  QAction* Undo() { return main_->findChild<QAction*>("Annuler1"); }
  QAction* Redo() { return main_->findChild<QAction*>("Rtablir1"); }
  // Answers the next size dialog (par lot) with these numbers.
  void AnswerSizeDialog(const char* cols, const char* voices) {
    QTimer::singleShot(0, [this, cols, voices] {
      SizeDialogOf(*main_)->columnsEdit->setText(cols);
      SizeDialogOf(*main_)->voicesEdit->setText(voices);
      SizeDialogOf(*main_)->accept();
    });
  }
};

const Rows Start = {{"1", "1", "1/2", "2"}, {"A3", "", "C4", "="}, {"C3", "E-1", "S", "="}};

TEST_F(UndoTest, EveryKindOfEditIsUndoneAndDoneAgain) {
  struct Case {
    const char* edit;
    const char* caption;  // of the undo item once the edit is made
    std::function<void(TFGrille&)> make;
  } cases[] = {
      {"typing", "Annuler la saisie",
       [](TFGrille& w) { w.Grid()->model()->setData(w.Grid()->model()->index(1, 1), "G#"); }},
      {"toolbar", "Annuler le dièze", [this](TFGrille&) { EditToolbarOf(*main_)->sharpButton->click(); }},
      {"shortcut", "Annuler le comma +",
       [this](TFGrille&) { main_->findChild<QAction*>("comma1")->trigger(); }},
      {"add column", "Annuler l'ajout d'une colonne", [this](TFGrille&) { main_->addColumn(); }},
      {"add voice", "Annuler l'ajout d'une voix", [this](TFGrille&) { main_->addVoice(); }},
      {"insert column", "Annuler l'insertion d'une colonne", [this](TFGrille&) { main_->insertColumn(); }},
      {"insert voice", "Annuler l'insertion d'une voix", [this](TFGrille&) { main_->insertVoice(); }},
      {"delete column", "Annuler la suppression d'une colonne",
       [this](TFGrille&) { main_->deleteColumn(); }},
      {"delete voice", "Annuler la suppression d'une voix", [this](TFGrille&) { main_->deleteVoice(); }},
      {"par lot", "Annuler l'ajout par lot",
       [this](TFGrille&) {
         AnswerSizeDialog("2", "1");
         main_->addSeveral();
       }},
      {"fill", "Annuler les = dans les cellules vides", [this](TFGrille&) { main_->fillEmptyCells(); }},
      {"resolve", "Annuler la résolution des colonnes", [this](TFGrille&) { main_->resolveColumns(); }},
      {"just", "Annuler l'accord juste",
       [this](TFGrille&) { main_->findChild<QAction*>("accorderjuste1")->trigger(); }},
      {"paste", "Annuler le collage",
       [](TFGrille& w) {
         // Past the last column and the last voice: the grid grows to hold the block.
         w.History()->push(new CellsReplacedCommand(w, QStringLiteral("le collage"), {3, 2},
                                                    {{"D", "E"}, {"F", "G"}}));
       }},
  };
  for (const Case& c : cases) {
    TFGrille* window = Make(Start);
    ASSERT_NE(window, nullptr);
    window->Grid()->SetCursor(1, 2);
    EXPECT_FALSE(Undo()->isEnabled()) << c.edit;
    c.make(*window);
    const Rows after = Texts(window);
    ASSERT_NE(after, Start) << c.edit;
    EXPECT_TRUE(Undo()->isEnabled()) << c.edit;
    EXPECT_FALSE(Redo()->isEnabled()) << c.edit;
    EXPECT_EQ(Undo()->text(), QString::fromUtf8(c.caption)) << c.edit;
    EXPECT_EQ(window->History()->count(), 1) << c.edit;

    Undo()->trigger();
    EXPECT_EQ(Texts(window), Start) << c.edit;
    EXPECT_EQ(MuteListOf(window)->count(), static_cast<int>(Start.size()) - 1) << c.edit;
    EXPECT_FALSE(Undo()->isEnabled()) << c.edit;
    EXPECT_EQ(Redo()->text(), QString::fromUtf8(c.caption).replace("Annuler", "Rétablir")) << c.edit;

    Redo()->trigger();
    EXPECT_EQ(Texts(window), after) << c.edit;
    EXPECT_EQ(MuteListOf(window)->count(), static_cast<int>(after.size()) - 1) << c.edit;
    // The model is told that its cells changed: the next check reads them again.
    EXPECT_FALSE(window->Consort()->SyntaxOk()) << c.edit;
    window->closeWithoutAsking();
    Settle();
  }
}

TEST_F(UndoTest, AKeyTypedIsOneStepOnceTheCellIsEntered) {
  TFGrille* window = Make(Start);
  TGridSonavel& grid = *window->Grid();
  grid.setFocus();
  grid.SetCursor(1, 1);
  for (const char* key = "c#+1"; *key; ++key) {
    QWidget* target = &grid;
    for (auto* editor : grid.viewport()->findChildren<QLineEdit*>()) {
      if (editor->isVisible()) target = editor;
    }
    QTest::keyClick(target, *key);
  }
  EXPECT_EQ(window->History()->count(), 0);  // still being typed
  window->save();                            // what is being typed is part of what is saved
  EXPECT_EQ(grid.Cell(1, 1), "C#+1");
  EXPECT_EQ(window->History()->count(), 1);
  Undo()->trigger();
  EXPECT_EQ(grid.Cell(1, 1), "");
}

// Opening the Edit menu while a cell is being typed enters it: "Annuler" then undoes it.
TEST_F(UndoTest, TheEditMenuEntersTheCellBeingTyped) {
  TFGrille* window = Make(Start);
  TGridSonavel& grid = *window->Grid();
  grid.setFocus();
  grid.SetCursor(1, 1);
  QTest::keyClick(&grid, Qt::Key_E);
  ASSERT_EQ(window->History()->count(), 0);
  emit main_->findChild<QMenu*>("Musique1")->aboutToShow();
  EXPECT_EQ(grid.Cell(1, 1), "E");
  EXPECT_EQ(Undo()->text(), "Annuler la saisie");
  Undo()->trigger();
  EXPECT_EQ(grid.Cell(1, 1), "");
}

TEST_F(UndoTest, TheMeasureLineTypedAtOnceIsOneStep) {
  TFGrille* window = OpenSmall();
  MeasureEditOf(window)->setFocus();
  MeasureEditOf(window)->selectAll();
  QTest::keyClicks(MeasureEditOf(window), "6/8");
  EXPECT_TRUE(window->Consort()->IsModified());
  EXPECT_EQ(window->History()->count(), 1);
  EXPECT_EQ(Undo()->text(), "Annuler la mesure");
  Undo()->trigger();
  EXPECT_EQ(window->MeasureLine(), "3/4");
  EXPECT_FALSE(window->Consort()->IsModified());
  Redo()->trigger();
  EXPECT_EQ(window->MeasureLine(), "6/8");
  // Leaving the line ends the step: the next typing is another one.
  emit MeasureEditOf(window)->editingFinished();
  QTest::keyClick(MeasureEditOf(window), Qt::Key_Backspace);
  EXPECT_EQ(window->History()->count(), 2);
}

TEST_F(UndoTest, UndoingBackToTheSavedStateClearsTheMarkAndTheQuestion) {
  TFGrille* window = OpenSmall("saved.snv");
  const QByteArray original = Read("saved.snv");
  window->Grid()->SetCursor(1, 1);
  window->Grid()->model()->setData(window->Grid()->model()->index(1, 1), "D4");
  main_->addColumn();
  EXPECT_TRUE(window->Consort()->IsModified());
  Undo()->trigger();
  Undo()->trigger();
  EXPECT_FALSE(window->Consort()->IsModified());
  // Untouched again: closing asks nothing, and a save writes the same file.
  EXPECT_TRUE(window->save());
  EXPECT_EQ(Read("saved.snv"), original);
  Redo()->trigger();  // the note is back
  EXPECT_EQ(window->Grid()->Cell(1, 1), "D4");
  EXPECT_TRUE(window->Consort()->IsModified());
  // Saved there, the history stays: an undo now leaves the file's state, and is marked so.
  EXPECT_TRUE(window->save());
  EXPECT_FALSE(window->Consort()->IsModified());
  Undo()->trigger();
  EXPECT_TRUE(window->Consort()->IsModified());
  Redo()->trigger();
  EXPECT_FALSE(window->Consort()->IsModified());
  main_->closeTablature();
  Settle();
  EXPECT_TRUE(prompts_.AskedList().empty());
  EXPECT_TRUE(main_->TablatureWindows().isEmpty());
}

// By the keys, as a user does it: a note typed, a column added, two undos and a save give the file
// back byte for byte; the redo keys bring the edits back.
TEST_F(UndoTest, TheKeysUndoAndRedo) {
  TFGrille* window = OpenSmall("clavier.snv");
  // The file as the program writes it.
  window->Consort()->MarkModified();
  ASSERT_TRUE(window->save());
  const QByteArray original = Read("clavier.snv");
  ActivateMain();
  TGridSonavel& grid = *window->Grid();
  grid.setFocus();
  grid.SetCursor(1, 1);
  QTest::keyClick(&grid, Qt::Key_D);
  for (auto* editor : grid.viewport()->findChildren<QLineEdit*>()) {
    if (editor->isVisible()) QTest::keyClick(editor, Qt::Key_Return);
  }
  QCoreApplication::processEvents();
  ASSERT_EQ(grid.Cell(1, 1), "D");
  QTest::keyClick(&grid, Qt::Key_T, Qt::ShiftModifier);  // a column added
  ASSERT_EQ(grid.ColCount(), 4);
  QTest::keyClick(&grid, Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClick(&grid, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(grid.ColCount(), 3);
  EXPECT_EQ(grid.Cell(1, 1), "C4");
  EXPECT_FALSE(window->Consort()->IsModified());
  window->Consort()->MarkModified();  // written all the same, to compare the bytes
  EXPECT_TRUE(window->save());
  EXPECT_EQ(Read("clavier.snv"), original);
  QTest::keyClick(&grid, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(grid.Cell(1, 1), "D");
  QTest::keyClick(&grid, Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(grid.ColCount(), 4);
}

// A window switched away from and back, by mouse or by keys, is no more modified than it was.
TEST_F(UndoTest, AnUntouchedTablatureIsNotAskedAboutAfterASwitch) {
  TFGrille* first = OpenSmall("one.snv");
  TFGrille* second = OpenSmall("two.snv");
  Activate(first);
  first->Grid()->setFocus();
  QTest::keyPress(first->Grid(), Qt::Key_Control);
  QTest::keyClick(first->Grid(), Qt::Key_Tab, Qt::ControlModifier);
  QTest::keyRelease(first->Grid(), Qt::Key_Control);
  Activate(second);
  Activate(first);
  EXPECT_FALSE(first->Consort()->IsModified());
  EXPECT_FALSE(second->Consort()->IsModified());
  main_->closeAllTablatures();
  Settle();
  EXPECT_TRUE(prompts_.AskedList().empty());
}

TEST_F(UndoTest, EachWindowHasItsOwnHistory) {
  TFGrille* first = Make(Start);
  main_->addColumn();
  TFGrille* second = Make(Start);
  EXPECT_FALSE(Undo()->isEnabled());
  main_->addVoice();
  Activate(first);
  EXPECT_EQ(Undo()->text(), "Annuler l'ajout d'une colonne");
  Undo()->trigger();
  EXPECT_EQ(Texts(first), Start);
  EXPECT_EQ(second->Grid()->RowCount(), 4);
}

TEST_F(UndoTest, TheItemsAndTheirKeys) {
  QMenu* edit = main_->findChild<QMenu*>("Musique1");
  ASSERT_GE(edit->actions().size(), 2);
  EXPECT_EQ(edit->actions()[0], Undo());
  EXPECT_EQ(edit->actions()[1], Redo());
  EXPECT_EQ(Undo()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
  // Both keys, set explicitly: X11's own redo key is Ctrl+Shift+Z alone.
  EXPECT_EQ(Redo()->shortcuts(), (QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                                                      QKeySequence(Qt::CTRL | Qt::Key_Y)}));
  EXPECT_EQ(Undo()->text(), "Annuler");
  EXPECT_FALSE(Undo()->isEnabled());
  EXPECT_FALSE(Redo()->isEnabled());
}

TEST_F(UndoTest, TempoAndInstrumentAreNotInTheHistoryButMarkTheTablature) {
  TFGrille* window = OpenSmall();
  TempoSliderOf(*main_)->setValue(TempoSliderOf(*main_)->value() + 5);
  EXPECT_TRUE(window->Consort()->IsModified());
  EXPECT_FALSE(Undo()->isEnabled());
  main_->addColumn();
  Undo()->trigger();
  // Back to the history's saved state, but the tempo changed still counts.
  EXPECT_TRUE(window->Consort()->IsModified());
}

TEST_F(UndoTest, AnUndoDuringPlaybackStopsItFirst) {
  TFGrille* window = OpenSmall();
  main_->addColumn();
  main_->play();
  ASSERT_TRUE(main_->PlaybackClock().Active());
  Undo()->trigger();
  EXPECT_FALSE(main_->PlaybackClock().Active());
  EXPECT_TRUE(IdleButtonOf(*main_)->isChecked());
  EXPECT_EQ(window->Grid()->ColCount(), 3);
}

}  // namespace
}  // namespace sonavel::testing

namespace sonavel::testing {
namespace {

using EditFaultsTest = CommandsTest;

// A file of durations only: the cursor stays on them, and the note commands leave them alone.
TEST_F(EditFaultsTest, NoteCommandsNeverWriteIntoTheDurations) {
  TFGrille* window = Open(Write("durees.snv",
                                "<HTML><BODY><TABLE><CAPTION ALIGN=TOP>2/2</CAPTION>\r\n"
                                "<TR><TH>1</TH><TH>2</TH></TR>\r\n</TABLE></BODY></HTML>\r\n"));
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(window->Grid()->RowCount(), 1);
  main_->editToolbarActivated();
  for (QToolButton* button : {EditToolbarOf(*main_)->noteUpButton, EditToolbarOf(*main_)->sharpButton,
                              EditToolbarOf(*main_)->commaUpButton}) {
    button->click();
  }
  main_->findChild<QAction*>("note1")->trigger();
  EXPECT_EQ(Texts(window), (Rows{{"1", "2"}}));
  EXPECT_EQ(window->History()->count(), 0);
}

TEST_F(EditFaultsTest, TheBatchDialogOpensOnItsFirstField) {
  Make({{"1", "1"}, {"A", "B"}});
  for (int showing = 0; showing < 2; ++showing) {
    QTimer::singleShot(0, [this] {
      EXPECT_EQ(SizeDialogOf(*main_)->focusWidget(), SizeDialogOf(*main_)->columnsEdit);
      EXPECT_EQ(SizeDialogOf(*main_)->columnsEdit->selectedText(), "0");
      // Left on the second field: the next showing starts on the first all the same.
      SizeDialogOf(*main_)->voicesEdit->setFocus();
      SizeDialogOf(*main_)->reject();
    });
    main_->addSeveral();
  }
}

}  // namespace
}  // namespace sonavel::testing
