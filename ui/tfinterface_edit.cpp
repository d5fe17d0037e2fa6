// The Edit menu, the edit toolbar and the hidden menu of editing shortcuts: the commands that change
// the shape of the active tablature or the note under its cursor.
#include <QApplication>
#include <QMenuBar>
#include <QStatusBar>

#include "consort/consort.h"
#include "consort/grid_tablature.h"
#include "consort/just_tablature.h"
#include "consort/syntax_check.h"
#include "ui/grid_keys.h"
#include "ui/tbarredoutils.h"
#include "ui/tdvxcol.h"
#include "ui/tfgrille.h"
#include "ui/tfinterface.h"

namespace sonavel {
namespace {

using CellCommand = void (*)(TConsort&);

// The twelve buttons of the edit toolbar and their commands.
// The twelve buttons of the edit toolbar, their commands and the names of their edits in the Edit
// menu's "Annuler ..." (the moves change no text, so they are never named there).
struct ToolbarButton {
  QToolButton* TBarreDOutils::*Button;
  CellCommand Command;
  const char* Edit;
};
const ToolbarButton ToolbarButtons[] = {
    {&TBarreDOutils::noteUpButton, [](TConsort& m) { m.StepLetter(true); }, "la note +"},
    {&TBarreDOutils::noteDownButton, [](TConsort& m) { m.StepLetter(false); }, "la note -"},
    {&TBarreDOutils::sharpButton, [](TConsort& m) { m.Sharpen(); }, "le dièze"},
    {&TBarreDOutils::flatButton, [](TConsort& m) { m.Flatten(); }, "le bémol"},
    {&TBarreDOutils::commaUpButton, [](TConsort& m) { m.StepComma(true); }, "le comma +"},
    {&TBarreDOutils::commaDownButton, [](TConsort& m) { m.StepComma(false); }, "le comma -"},
    {&TBarreDOutils::octaveUpButton, [](TConsort& m) { m.StepOctave(true); }, "l'octave +"},
    {&TBarreDOutils::octaveDownButton, [](TConsort& m) { m.StepOctave(false); }, "l'octave -"},
    {&TBarreDOutils::voiceUpButton, [](TConsort& m) { m.MoveVoice(true); }, ""},
    {&TBarreDOutils::voiceDownButton, [](TConsort& m) { m.MoveVoice(false); }, ""},
    {&TBarreDOutils::columnLeftButton, [](TConsort& m) { m.MoveColumn(false); }, ""},
    {&TBarreDOutils::columnRightButton, [](TConsort& m) { m.MoveColumn(true); }, ""},
};

// The items of the hidden menu "télécommandes" and their shortcuts.
struct ShortcutItem {
  const char* Name;
  const char* Caption;
  QKeyCombination Key;
  CellCommand Command;
  const char* Edit;
};
const ShortcutItem ShortcutItems[] = {
    {"note1", "note+", Qt::CTRL | Qt::Key_A, [](TConsort& m) { m.StepLetter(true); }, "la note +"},
    {"note2", "note-", Qt::CTRL | Qt::Key_G, [](TConsort& m) { m.StepLetter(false); }, "la note -"},
    {"dize1", "dièze", Qt::CTRL | Qt::Key_D, [](TConsort& m) { m.Sharpen(); }, "le dièze"},
    {"bmol1", "bmol", Qt::CTRL | Qt::Key_B, [](TConsort& m) { m.Flatten(); }, "le bémol"},
    {"comma1", "comma+", Qt::CTRL | Qt::Key_P, [](TConsort& m) { m.StepComma(true); }, "le comma +"},
    {"comma2", "comma-", Qt::CTRL | Qt::Key_M, [](TConsort& m) { m.StepComma(false); }, "le comma -"},
};

}  // namespace

void TFInterface::CreateEditCommands() {
  Route(actions_.addColumn, [this] { addColumn(); });
  Route(actions_.addVoice, [this] { addVoice(); });
  Route(actions_.insertColumn, [this] { insertColumn(); });
  Route(actions_.insertVoice, [this] { insertVoice(); });
  Route(actions_.deleteColumn, [this] { deleteColumn(); });
  Route(actions_.deleteVoice, [this] { deleteVoice(); });
  Route(actions_.addSeveral, [this] { addSeveral(); });
  Route(actions_.fillEmptyCells, [this] { fillEmptyCells(); });
  Route(actions_.resolveColumns, [this] { resolveColumns(); });
  Route(actions_.checkSyntax, [this] { checkSyntax(); });
  Route(actions_.tuneJust, [this] { tuneJust(); });
  // "par lot" shows Ctrl+L, but the key belongs to inserting a voice, which comes first in the menu.
  actions_.addSeveral->setShortcut({});
  actions_.addSeveral->setText(QStringLiteral("par &lot\tCtrl+L"));

  // The hidden menu of editing shortcuts.
  QMenu* remote = menuBar()->addMenu(QStringLiteral("télécommandes"));
  remote->setObjectName("tlcommandes1");
  remote->menuAction()->setObjectName("tlcommandes1");
  remote->menuAction()->setVisible(false);
  for (const ShortcutItem& item : ShortcutItems) {
    QAction* action = remote->addAction(QString::fromUtf8(item.Caption));
    action->setObjectName(QString::fromLatin1(item.Name));
    action->setShortcut(QKeySequence(item.Key));
    // The shortcut works wherever the main window or the toolbar is active, menu shown or not.
    addAction(action);
    editToolbar_->addAction(action);
    const CellCommand command = item.Command;
    const QString edit = QString::fromUtf8(item.Edit);
    connect(action, &QAction::triggered, this,
            [this, command, edit] { RunCommand([this, command, edit] { EditCell(command, edit); }); });
  }
  // Space plays, and any key stops what plays (the grid takes it then).
  auto* play = new QAction(QStringLiteral("jouer"), this);
  play->setObjectName("jouer1");
  play->setShortcut(QKeySequence(Qt::Key_Space));
  addAction(play);
  connect(play, &QAction::triggered, this, [this] {
    if (!playbackTimer_.Active()) RunCommand([this] { this->play(); });
  });

  QList<QKeyCombination> keys;
  for (const ShortcutItem& item : ShortcutItems) keys.push_back(item.Key);
  for (QAction* action : {actions_.addColumn, actions_.addVoice, actions_.insertColumn, actions_.insertVoice,
                          actions_.deleteColumn, actions_.deleteVoice, actions_.fillEmptyCells, play}) {
    if (!action->shortcut().isEmpty()) keys.push_back(action->shortcut()[0]);
  }
  qApp->installEventFilter(new GridKeyGate(this, keys, editToolbar_));

  // The edit toolbar.
  for (const ToolbarButton& button : ToolbarButtons) {
    const CellCommand command = button.Command;
    const QString edit = QString::fromUtf8(button.Edit);
    connect(editToolbar_->*button.Button, &QToolButton::clicked, this,
            [this, command, edit] { RunCommand([this, command, edit] { EditCell(command, edit); }); });
  }
  connect(editToolbar_, &TBarreDOutils::Activated, this, [this] { RunCommand([this] { editToolbarActivated(); }); });
  connect(editToolbar_, &TBarreDOutils::Closed, this, [this] { actions_.editToolbar->setChecked(false); });
  disconnect(actions_.editToolbar, &QAction::triggered, this, nullptr);
  connect(actions_.editToolbar, &QAction::triggered, this, [this](bool checked) { ShowEditToolbar(checked); });
}

void TFInterface::ShowEditToolbar(bool visible) {
  if (visible) {
    editToolbar_->ShowToolbar();
  } else {
    editToolbar_->hide();
  }
}

void TFInterface::toggleEditToolbar() {
  actions_.editToolbar->setChecked(!actions_.editToolbar->isChecked());
  ShowEditToolbar(actions_.editToolbar->isChecked());
}

void TFInterface::EditCell(void (*command)(TConsort&), const QString& edit) {
  TFGrille* window = ActiveTablatureWindow();
  if (!window || !window->Consort()) return;
  // The durations have no note to change: a tablature without voices leaves the cursor there.
  if (!edit.isEmpty() && window->Grid()->Row() == 0) return;
  TConsort& consort = *window->Consort();
  window->EditCell(edit, [command, &consort] { command(consort); });
}

void TFInterface::editToolbarActivated() {
  // The buttons act on a voice cell: a cursor on the durations goes down to the first voice.
  TFGrille* window = ActiveTablatureWindow();
  if (!window || !window->Consort()) return;
  TGridSonavel& grid = *window->Grid();
  if (grid.Row() == 0 && grid.RowCount() > 1) grid.SetCursor(grid.Col(), 1);
}

TFGrille* TFInterface::EditTarget() const {
  TFGrille* window = ActiveTablatureWindow();
  return window && window->Consort() ? window : nullptr;
}

void TFInterface::ShapeChanged(TFGrille& window) {
  window.Consort()->EnsureCells();
  window.UpdateVoiceList();
}

void TFInterface::ChangeShape(ShapeEdit edit, bool (TConsort::*command)()) {
  TFGrille* window = EditTarget();
  if (!window) return;
  TConsort& consort = *window->Consort();
  bool changed = false;
  window->EditShape(edit, [&] {
    // Columns and voices move under the playing cursor: playback stops first, as it does for typing.
    if (playbackTimer_.Active() || consort.Gliding()) consort.Stop();
    changed = (consort.*command)();
    ShapeChanged(*window);
  });
  if (changed && command == &TConsort::AddVoice) instrumentChanged();
}

void TFInterface::addColumn() { ChangeShape(ShapeEdit::AddColumn, &TConsort::AddColumn); }
void TFInterface::addVoice() { ChangeShape(ShapeEdit::AddVoice, &TConsort::AddVoice); }
void TFInterface::insertColumn() { ChangeShape(ShapeEdit::InsertColumn, &TConsort::InsertColumn); }
void TFInterface::insertVoice() { ChangeShape(ShapeEdit::InsertVoice, &TConsort::InsertVoice); }
void TFInterface::deleteColumn() { ChangeShape(ShapeEdit::DeleteColumn, &TConsort::DeleteColumn); }
void TFInterface::deleteVoice() { ChangeShape(ShapeEdit::DeleteVoice, &TConsort::DeleteVoice); }

void TFInterface::addSeveral() {
  TFGrille* window = EditTarget();
  if (!window) return;
  TConsort& consort = *window->Consort();
  CommitCellEditor(*window->Grid());
  sizeDialog_->setWindowTitle(QStringLiteral("Ajout de lignes et de colonnes"));
  TNumEdit* cols = sizeDialog_->columnsEdit;
  TNumEdit* voices = sizeDialog_->voicesEdit;
  cols->SetValeurMin(0);
  cols->SetValeur(0);
  voices->SetValeurMin(0);
  // A tablature never holds more voices than there are channels.
  voices->SetValeurMax(std::max(1, MaxVoices - (window->Grid()->RowCount() - 1)));
  voices->SetValeur(0);
  const bool ok = sizeDialog_->exec() == QDialog::Accepted;
  const int addCols = cols->Valeur();
  const int addVoices = voices->Valeur();
  cols->SetValeurMin(1);
  voices->SetValeurMin(1);
  voices->SetValeurMax(MaxVoices);
  if (!ok) return;
  // The window may have closed while the dialog was open.
  if (EditTarget() != window) return;
  window->EditShape(ShapeEdit::AddSeveral, [&] {
    if (playbackTimer_.Active() || consort.Gliding()) consort.Stop();
    consort.AddSeveral(addCols, addVoices);
    ShapeChanged(*window);
  });
}

void TFInterface::fillEmptyCells() {
  TFGrille* window = EditTarget();
  if (!window) return;
  TConsort& consort = *window->Consort();
  window->EditFillEmptyCells([&consort] {
    if (consort.FillEmptyCells()) consort.MarkUnchecked();
  });
}

void TFInterface::resolveColumns() {
  TFGrille* window = EditTarget();
  if (!window) return;
  TConsort& consort = *window->Consort();
  window->EditResolveColumns([&] {
    if (playbackTimer_.Active() || consort.Gliding()) consort.Stop();
    consort.ResolveColumns();
    ShapeChanged(*window);
  });
}

void TFInterface::tuneJust() {
  TFGrille* window = EditTarget();
  if (!window) return;
  TGridSonavel& grid = *window->Grid();
  CommitCellEditor(grid);
  // A selection of one cell is where the cursor stands, not a choice of columns.
  const GridRect selection = grid.Selection();
  if (selection.Left != selection.Right || selection.Top != selection.Bottom) {
    TuneJustAsOneStep(*window, selection.Left, selection.Right);
  } else {
    TuneJustAsOneStep(*window, 0, -1);
  }
}

void TFInterface::TuneJustAsOneStep(TFGrille& window, int firstColumn, int lastColumn) {
  TConsort& consort = *window.Consort();
  TGridSonavel& grid = *window.Grid();
  CommitCellEditor(grid);
  JustRequest request;
  request.FirstColumn = firstColumn;
  request.LastColumn = lastColumn;
  JustOutcome outcome;
  window.EditJustTuning([&] {
    if (playbackTimer_.Active() || consort.Gliding()) consort.Stop();
    std::vector<std::vector<std::string>> rows = GridRows(grid);
    outcome = TuneRowsJust(rows, request);
    bool changed = false;
    for (int row = 1; row < static_cast<int>(rows.size()); ++row) {
      for (int col = 0; col < static_cast<int>(rows[static_cast<std::size_t>(row)].size()); ++col) {
        std::string& text = rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
        if (grid.Cell(col, row) == text) continue;
        grid.SetCell(col, row, std::move(text));
        changed = true;
      }
    }
    if (changed) consort.MarkUnchecked();
  });
  QStringList said;
  for (const Message& line : JustReport(outcome)) said << QString::fromStdString(Text(line));
  statusBar()->showMessage(said.join(QStringLiteral(" ; ")));
}

void TFInterface::checkSyntax() {
  TFGrille* window = EditTarget();
  if (!window) return;
  CommitCellEditor(*window->Grid());
  // Silence would leave the user wondering whether the check ran at all.
  if (CheckSyntaxShown(*window->Consort(), prompts_) == 0) {
    statusBar()->showMessage(QStringLiteral("Aucune faute de syntaxe."), 5000);
  }
}

}  // namespace sonavel
