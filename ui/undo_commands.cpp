#include "ui/undo_commands.h"

#include <algorithm>

#include "consort/consort.h"
#include "ui/tfgrille.h"

namespace sonavel {

CellTextCommand::CellTextCommand(TFGrille& window, const QString& text, GridCursor cell, std::string before,
                                 std::string after)
    : TablatureCommand(window, text), cell_(cell), before_(std::move(before)), after_(std::move(after)) {}

void CellTextCommand::undo() { window_.ApplyCellText(cell_, before_); }

void CellTextCommand::redo() {
  if (!FirstRedo()) window_.ApplyCellText(cell_, after_);
}

CellEditCommand::CellEditCommand(TFGrille& window, GridCursor cell, std::string before, std::string after)
    : CellTextCommand(window, QStringLiteral("la saisie"), cell, std::move(before), std::move(after)) {}

CellToolCommand::CellToolCommand(TFGrille& window, const QString& caption, GridCursor cell, std::string before,
                                 std::string after)
    : CellTextCommand(window, caption, cell, std::move(before), std::move(after)) {}

GridChangeCommand::GridChangeCommand(TFGrille& window, const QString& text, GridChange change, GridCursor before,
                                     GridCursor after)
    : TablatureCommand(window, text), change_(std::move(change)), before_(before), after_(after) {}

void GridChangeCommand::undo() { window_.ApplyGridChange(change_, false, before_); }

void GridChangeCommand::redo() {
  if (!FirstRedo()) window_.ApplyGridChange(change_, true, after_);
}

QString ShapeCommand::Caption(ShapeEdit edit) {
  switch (edit) {
    case ShapeEdit::AddColumn:
      return QStringLiteral("l'ajout d'une colonne");
    case ShapeEdit::AddVoice:
      return QStringLiteral("l'ajout d'une voix");
    case ShapeEdit::InsertColumn:
      return QStringLiteral("l'insertion d'une colonne");
    case ShapeEdit::InsertVoice:
      return QStringLiteral("l'insertion d'une voix");
    case ShapeEdit::DeleteColumn:
      return QStringLiteral("la suppression d'une colonne");
    case ShapeEdit::DeleteVoice:
      return QStringLiteral("la suppression d'une voix");
    case ShapeEdit::AddSeveral:
      return QStringLiteral("l'ajout par lot");
  }
  return {};
}

ShapeCommand::ShapeCommand(TFGrille& window, ShapeEdit edit, GridChange change, GridCursor before, GridCursor after)
    : GridChangeCommand(window, Caption(edit), std::move(change), before, after) {}

FillEmptyCellsCommand::FillEmptyCellsCommand(TFGrille& window, GridChange change, GridCursor before, GridCursor after)
    : GridChangeCommand(window, QStringLiteral("les = dans les cellules vides"), std::move(change), before, after) {}

ResolveColumnsCommand::ResolveColumnsCommand(TFGrille& window, GridChange change, GridCursor before, GridCursor after)
    : GridChangeCommand(window, QStringLiteral("la résolution des colonnes"), std::move(change), before, after) {}

JustTuningCommand::JustTuningCommand(TFGrille& window, GridChange change, GridCursor before, GridCursor after)
    : GridChangeCommand(window, QStringLiteral("l'accord juste"), std::move(change), before, after) {}

namespace {

// The grid's texts with block written at `at`, the grid grown to hold it within the voices allowed.
GridTexts WithBlock(GridTexts texts, GridCursor at, const GridTexts& block) {
  const int cols = static_cast<int>(texts.front().size());
  int wide = cols;
  for (const auto& row : block) wide = std::max(wide, at.Col + static_cast<int>(row.size()));
  const int rows = std::max(static_cast<int>(texts.size()),
                            std::min(at.Row + static_cast<int>(block.size()), MaxVoices + 1));
  texts.resize(static_cast<std::size_t>(rows));
  for (auto& row : texts) row.resize(static_cast<std::size_t>(wide));
  for (int r = 0; r < static_cast<int>(block.size()) && at.Row + r < rows; ++r) {
    for (int c = 0; c < static_cast<int>(block[r].size()); ++c) texts[at.Row + r][at.Col + c] = block[r][c];
  }
  return texts;
}

}  // namespace

CellsReplacedCommand::CellsReplacedCommand(TFGrille& window, const QString& caption, GridCursor at,
                                           const GridTexts& block)
    : GridChangeCommand(window, caption,
                        GridChange::Between(TextsOf(*window.Grid()), WithBlock(TextsOf(*window.Grid()), at, block)),
                        GridCursor{window.Grid()->Col(), window.Grid()->Row()}, at) {}

void CellsReplacedCommand::redo() {
  FirstRedo();
  window_.ApplyGridChange(Change(), true, After());
}

MeasureLineCommand::MeasureLineCommand(TFGrille& window, int typing, std::string before, std::string after)
    : TablatureCommand(window, QStringLiteral("la mesure")),
      typing_(typing),
      before_(std::move(before)),
      after_(std::move(after)) {}

void MeasureLineCommand::undo() { window_.ApplyMeasure(before_); }

void MeasureLineCommand::redo() {
  if (!FirstRedo()) window_.ApplyMeasure(after_);
}

bool MeasureLineCommand::mergeWith(const QUndoCommand* other) {
  const auto* next = static_cast<const MeasureLineCommand*>(other);
  if (next->typing_ != typing_) return false;
  after_ = next->after_;
  return true;
}

}  // namespace sonavel
