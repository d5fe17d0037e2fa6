// The clipboard of the tablature window: copy, cut, paste and clear on the selection, as
// tab-separated text, by shortcut, by the context menu and by command.
#include <QClipboard>
#include <QGuiApplication>

#include "commands_fixture.h"
#include "ui/clipboard_commands.h"

namespace sonavel::testing {
namespace {

using ClipboardTest = CommandsTest;

// Both helpers use the application's one shared clipboard, so a case that does not set it sees
// whatever the previous case or command left there.
QString ClipboardText() { return QGuiApplication::clipboard()->text(); }
void SetClipboardText(const QString& text) { QGuiApplication::clipboard()->setText(text); }

TEST_F(ClipboardTest, CopyThenPasteGrowsTheTablature) {
  // The selection is written as left, top, right, bottom. {0, 1, 1, 2} covers columns 0 to 1 of
  // voices 1 to 2, so the copy gives two tab-separated lines, each ending in a newline.
  TFGrille* window = Make({{"1", "1/2", "2"}, {"A3", "C4", "="}, {"C3", "E-1", "S"}});
  TGridSonavel& grid = *window->Grid();
  grid.SetSelection({0, 1, 1, 2});
  window->Clipboard()->copy();
  EXPECT_EQ(ClipboardText(), QStringLiteral("A3\tC4\nC3\tE-1\n"));

  // Pasted from the last column: one column is added for the block's second.
  grid.SetSelection({2, 1, 2, 1});
  // The 2×2 block starts at column 2, the last one, so one column is appended for its second
  // column; that column's duration cell stays empty. The selection then covers the pasted block,
  // {2, 1, 3, 2}.
  window->Clipboard()->paste();
  EXPECT_EQ(Texts(window), (Rows{{"1", "1/2", "2", ""}, {"A3", "C4", "A3", "C4"}, {"C3", "E-1", "C3", "E-1"}}));
  EXPECT_EQ(grid.Selection(), (GridRect{2, 1, 3, 2}));
  EXPECT_TRUE(window->Consort()->IsModified());

  // Pasted from the last voice: voices are added, and the mute list follows them.
  grid.SetSelection({0, 2, 0, 2});
  // The block is two lines tall and starts at voice 2, the last voice, so a third voice is
  // appended: rows become 4 (durations plus three voices). Its cells beyond the block's two
  // columns stay empty.
  window->Clipboard()->paste();
  EXPECT_EQ(grid.RowCount(), 4);
  EXPECT_EQ(MuteListOf(window)->count(), 3);
  EXPECT_EQ(Texts(window)[3], (std::vector<std::string>{"C3", "E-1", "", ""}));
}

// The cases run in turn on the same window. The second pastes over the first's result, so its
// short line "G" also writes "" over the "D" left in column 1, rather than leaving it there.
TEST_F(ClipboardTest, TextFromASpreadsheetOrAnEditor) {
  TFGrille* window = Make({{"1", "1"}, {"A", "B"}});
  struct Case {
    const char* name;
    const char* text;
    Rows after;
  } cases[] = {
      {"line ends of a spreadsheet", "C\tD\r\nE\tF\r\n", {{"1", "1"}, {"C", "D"}, {"E", "F"}}},
      {"short lines padded", "G\nH\tI\n", {{"1", "1"}, {"G", ""}, {"H", "I"}}},
  };
  for (const Case& c : cases) {
    window->Grid()->SetSelection({0, 1, 0, 1});
    SetClipboardText(QString::fromUtf8(c.text));
    window->Clipboard()->paste();
    EXPECT_EQ(Texts(window), c.after) << c.name;
  }
  // Nothing on the clipboard: nothing changes.
  SetClipboardText({});
  // An empty clipboard is a no-op, so the texts are still those of the last case.
  window->Clipboard()->paste();
  EXPECT_EQ(Texts(window), cases[1].after);
}

TEST_F(ClipboardTest, PastedTextTheFileCannotHoldIsRefused) {
  TFGrille* window = Make({{"1", "1"}, {"A", "B"}});
  window->Grid()->SetSelection({0, 1, 0, 1});
  SetClipboardText(QStringLiteral("C\t<b>D</b>\nE\tF"));
  // The "<" in the second cell refuses the whole paste. No cell is written, the tablature stays
  // unmodified, and one prompt names the cell, numbered from 1: voice 1, column 2.
  window->Clipboard()->paste();
  EXPECT_EQ(prompts_.Texts(),
            std::vector<std::string>{"La cellule ne peut être enregistrée (voix 1, colonne 2) : elle contient « < »"});
  EXPECT_EQ(Texts(window), (Rows{{"1", "1"}, {"A", "B"}}));
  EXPECT_FALSE(window->Consort()->IsModified());
}

TEST_F(ClipboardTest, KeysAndContextMenu) {
  TFGrille* window = Make({{"1", "1", "1"}, {"A", "B", "C"}, {"D", "E", "F"}});
  TGridSonavel& grid = *window->Grid();
  ActivateMain();
  grid.setFocus();
  struct Case {
    const char* name;
    GridRect selection;
    QKeyCombination key;
    Rows after;
    const char* clipboard;
  } cases[] = {
      {"Ctrl+C copies", {0, 1, 1, 1}, Qt::CTRL | Qt::Key_C, {{"1", "1", "1"}, {"A", "B", "C"}, {"D", "E", "F"}}, "A\tB\n"},
      {"Ctrl+V pastes", {1, 2, 1, 2}, Qt::CTRL | Qt::Key_V, {{"1", "1", "1"}, {"A", "B", "C"}, {"D", "A", "B"}}, "A\tB\n"},
      {"Delete clears", {2, 1, 2, 2}, QKeyCombination(Qt::Key_Delete), {{"1", "1", "1"}, {"A", "B", ""}, {"D", "A", ""}}, "A\tB\n"},
      {"Backspace clears", {0, 2, 0, 2}, QKeyCombination(Qt::Key_Backspace), {{"1", "1", "1"}, {"A", "B", ""}, {"", "A", ""}}, "A\tB\n"},
      {"Ctrl+X cuts", {0, 0, 0, 1}, Qt::CTRL | Qt::Key_X, {{"", "1", "1"}, {"", "B", ""}, {"", "A", ""}}, "1\nA\n"},
  };
  // Each case starts from the previous one's texts. The clipboard keeps "A\tB\n" from the Ctrl+C
  // until Ctrl+X takes the duration "1" and the "A" under it, which gives "1\nA\n".
  for (const Case& c : cases) {
    grid.SetSelection(c.selection);
    QTest::keyClick(&grid, c.key.key(), c.key.keyboardModifiers());
    EXPECT_EQ(Texts(window), c.after) << c.name;
    EXPECT_EQ(ClipboardText().toStdString(), c.clipboard) << c.name;
  }
  // No key reached an editor: no cell is being typed into.
  EXPECT_EQ(QApplication::focusWidget(), &grid);

  // The context menu holds the four commands.
  EXPECT_EQ(grid.contextMenuPolicy(), Qt::ActionsContextMenu);
  QStringList captions;
  // The context menu is built from the grid's own actions, so their order here is the menu's
  // order.
  for (QAction* action : grid.actions()) captions << action->text();
  EXPECT_EQ(captions, (QStringList{"&Copier", "Co&uper", "C&oller", "&Effacer"}));

  // The Edit menu holds them too, with their keys, and runs them on the active window.
  const std::pair<const char*, const char*> items[] = {
      {"Couper1", "Co&uper\tCtrl+X"}, {"Copier1", "&Copier\tCtrl+C"}, {"Coller1", "C&oller\tCtrl+V"}, {"Effacer1", "&Effacer\tSuppr"}};
  // The menu captions carry their key after a tab, as the menu shows it. The Delete key is shown
  // as "Suppr".
  for (const auto& [name, caption] : items) {
    QAction* item = main_->findChild<QAction*>(QString::fromLatin1(name));
    ASSERT_NE(item, nullptr) << name;
    EXPECT_EQ(item->text(), QString::fromUtf8(caption)) << name;
  }
  grid.SetSelection({1, 1, 1, 1});
  // The Edit menu items act on the active tablature window's grid and its current selection: copy
  // B, paste it one voice down, clear it, then cut the original.
  main_->findChild<QAction*>("Copier1")->trigger();
  EXPECT_EQ(ClipboardText().toStdString(), "B\n");
  grid.SetSelection({1, 2, 1, 2});
  main_->findChild<QAction*>("Coller1")->trigger();
  EXPECT_EQ(grid.Cell(1, 2), "B");
  main_->findChild<QAction*>("Effacer1")->trigger();
  EXPECT_EQ(grid.Cell(1, 2), "");
  grid.SetSelection({1, 1, 1, 1});
  main_->findChild<QAction*>("Couper1")->trigger();
  EXPECT_EQ(grid.Cell(1, 1), "");
  EXPECT_EQ(ClipboardText().toStdString(), "B\n");
}

TEST_F(ClipboardTest, KeysInAnOpenCellStayWithItsText) {
  TFGrille* window = Make({{"1", "1"}, {"A", "B4"}});
  TGridSonavel& grid = *window->Grid();
  ActivateMain();
  grid.setFocus();
  grid.SetCursor(1, 1);
  // F2 opens the cell's editor, and focus moves to it. The keys that follow go to the editor, not
  // to the grid's shortcuts, so Backspace removes only the final "4".
  QTest::keyClick(&grid, Qt::Key_F2);
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, &grid);
  QTest::keyClick(editor, Qt::Key_End);
  QTest::keyClick(editor, Qt::Key_Backspace);
  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents();
  // Backspace took the last character back in the open cell; it did not clear the cell.
  EXPECT_EQ(Texts(window), (Rows{{"1", "1"}, {"A", "B"}}));
}

// Each case must leave exactly one history step. Undo must restore the original texts, the single
// mute entry and the unmodified state, and redo must bring the result back. After a final undo the
// history is cleared, so every case starts from the same point.
TEST_F(ClipboardTest, EachPasteCutAndClearIsOneStepOfTheHistory) {
  const Rows original{{"1", "1"}, {"A", "B"}};
  TFGrille* window = Make(original);
  TGridSonavel& grid = *window->Grid();
  struct Case {
    const char* name;
    void (*command)(ClipboardCommands&);
    GridRect selection;
    const char* clipboard;
    Rows after;
    const char* undoCaption;
  } cases[] = {
      {"a paste that adds a column and a voice", [](ClipboardCommands& c) { c.paste(); }, {1, 1, 1, 1}, "C\tD\nE\tF\n",
       {{"1", "1", ""}, {"A", "C", "D"}, {"", "E", "F"}}, "Annuler le collage"},
      {"a cut", [](ClipboardCommands& c) { c.cut(); }, {0, 1, 1, 1}, "", {{"1", "1"}, {"", ""}}, "Annuler la coupe"},
      {"a clear", [](ClipboardCommands& c) { c.clear(); }, {1, 0, 1, 1}, "", {{"1", ""}, {"A", ""}}, "Annuler l'effacement"},
  };
  for (const Case& c : cases) {
    grid.SetSelection(c.selection);
    // A case with no clipboard text leaves the clipboard as the previous case or command left it.
    // Cut and clear do not read it.
    if (*c.clipboard) SetClipboardText(QString::fromUtf8(c.clipboard));
    c.command(*window->Clipboard());
    EXPECT_EQ(Texts(window), c.after) << c.name;
    EXPECT_EQ(window->History()->count(), 1) << c.name;
    // The undo text is the caption without its first 8 characters, "Annuler ". For example,
    // "Annuler la coupe" becomes "la coupe".
    EXPECT_EQ(window->History()->undoText(), QString::fromUtf8(c.undoCaption).mid(8)) << c.name;
    EXPECT_TRUE(window->Consort()->IsModified()) << c.name;
    window->History()->undo();
    EXPECT_EQ(Texts(window), original) << c.name;
    EXPECT_EQ(MuteListOf(window)->count(), 1) << c.name;
    EXPECT_FALSE(window->Consort()->IsModified()) << c.name;
    window->History()->redo();
    EXPECT_EQ(Texts(window), c.after) << c.name;
    window->History()->undo();
    window->History()->clear();
  }
}

}  // namespace
}  // namespace sonavel::testing
