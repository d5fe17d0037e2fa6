/*
 * Runs copy, cut, paste and clear on a tablature window's grid selection. Each action goes through
 * the host's RunCommand; each command checks Ready, commits an open cell editor, builds a CellEdit
 * from the selection and passes it to Apply, which by default calls ApplyNow. ApplyNow stops
 * playback, applies the edit, follows any change of shape and returns the inverse edit.
 */
#include "ui/clipboard_commands.h"

#include <QClipboard>
#include <QGuiApplication>

#include "consort/consort.h"
#include "ui/tfgrille.h"
#include "ui/document_host.h"

namespace sonavel {
namespace {

// The action belongs to the grid and is added to it, so it shows in the grid's context menu and
// its shortcuts act there.
QAction* GridAction(QWidget& grid, const char* name, const QString& caption, const QList<QKeySequence>& keys) {
  auto* action = new QAction(caption, &grid);
  action->setObjectName(QString::fromLatin1(name));
  action->setShortcuts(keys);
  // Only while the grid has the focus: an open cell editor keeps these keys for its own text.
  action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  grid.addAction(action);
  return action;
}

}  // namespace

ClipboardCommands::ClipboardCommands(TFGrille& window, DocumentHost& host)
    : QObject(&window), window_(window), host_(host) {
  QWidget& grid = *window.Grid();
  copyAction = GridAction(grid, "Copier", QStringLiteral("&Copier"), {QKeySequence::Copy});
  cutAction = GridAction(grid, "Couper", QStringLiteral("Co&uper"), {QKeySequence::Cut});
  pasteAction = GridAction(grid, "Coller", QStringLiteral("C&oller"), {QKeySequence::Paste});
  clearAction = GridAction(grid, "Effacer", QStringLiteral("&Effacer"), {QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)});
  grid.setContextMenuPolicy(Qt::ActionsContextMenu);
  connect(copyAction, &QAction::triggered, this, [this] { host_.RunCommand([this] { copy(); }); });
  connect(cutAction, &QAction::triggered, this, [this] { host_.RunCommand([this] { cut(); }); });
  connect(pasteAction, &QAction::triggered, this, [this] { host_.RunCommand([this] { paste(); }); });
  connect(clearAction, &QAction::triggered, this, [this] { host_.RunCommand([this] { clear(); }); });
  // The default drops both the name and the inverse edit, so nothing can be undone unless Apply is
  // replaced.
  Apply = [this](const CellEdit& edit, const QString&) { ApplyNow(edit); };
}

// Every command does nothing while the window has no consort or is closed.
bool ClipboardCommands::Ready() const { return window_.Consort() && !window_.Closed(); }

void ClipboardCommands::copy() {
  if (!Ready()) return;
  CommitCellEditor(*window_.Grid());
  const std::string text = BlockToTsv(CopyBlock(*window_.Grid(), window_.Grid()->Selection()));
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

void ClipboardCommands::cut() {
  if (!Ready()) return;
  // copy also commits the cell editor, so the cells cleared are exactly the text just copied.
  copy();
  Apply(ClearEdit(*window_.Grid(), window_.Grid()->Selection()), QStringLiteral("Couper"));
}

void ClipboardCommands::paste() {
  if (!Ready()) return;
  CommitCellEditor(*window_.Grid());
  const CellBlock block = TsvToBlock(QGuiApplication::clipboard()->text().toStdString());
  // A clipboard that gives a block with no rows leaves the tablature as it is.
  if (block.Height() == 0) return;
  const CellEdit edit = PasteEdit(*window_.Grid(), window_.Grid()->Selection(), block, MaxVoices);
  // A refused paste is only reported, and nothing is applied.
  if (const auto refused = RefusedEdit(edit)) {
    host_.UserPrompts().Message(Text(*refused));
    return;
  }
  Apply(edit, QStringLiteral("Coller"));
}

void ClipboardCommands::clear() {
  if (!Ready()) return;
  CommitCellEditor(*window_.Grid());
  Apply(ClearEdit(*window_.Grid(), window_.Grid()->Selection()), QStringLiteral("Effacer"));
}

CellEdit ClipboardCommands::ApplyNow(const CellEdit& edit) {
  TConsort& consort = *window_.Consort();
  TGridSonavel& grid = *window_.Grid();
  // Cells change under the playing cursor: playback stops first, as it does for typing.
  if (host_.Timer().Active() || consort.Gliding()) consort.Stop();
  const int voicesBefore = grid.RowCount();
  // The shape is compared before applying. For example, an edit of 5 rows on a 4-row grid counts
  // as reshaped and refreshes the voice list.
  const bool reshaped = edit.Cols != grid.ColCount() || edit.Rows != grid.RowCount();
  CellEdit inverse = ApplyCellEdit(consort, edit);
  if (reshaped) window_.UpdateVoiceList();
  // New voices get the tablature's instrument, as the voices the Edit menu adds.
  if (grid.RowCount() > voicesBefore) consort.SetInstrument(window_.Instrument());
  // The cells written stay selected, as a spreadsheet leaves them.
  if (edit.Texts.Height() > 0 && edit.Texts.Width() > 0) {
    // The corners are inclusive. A block 3 wide and 2 high at (1,0) selects (1,0) to (3,1).
    grid.SetSelection({edit.Left, edit.Top, edit.Left + edit.Texts.Width() - 1, edit.Top + edit.Texts.Height() - 1});
  }
  return inverse;
}

}  // namespace sonavel
