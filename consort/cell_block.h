// Blocks of cells as the clipboard carries them, and the one kind of change that pasting, cutting
// and clearing make to a tablature: a block of texts written at a place, after the grid took a new
// shape. Applying such a change gives the change that takes it back, so that each paste or clear is
// one step of an undo history.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/message.h"
#include "consort/grid.h"

namespace sonavel {

class TConsort;

// A rectangle of cell texts: rows of equal width (none when the block is empty).
struct CellBlock {
  std::vector<std::vector<std::string>> Rows;

  int Height() const { return static_cast<int>(Rows.size()); }
  int Width() const { return Rows.empty() ? 0 : static_cast<int>(Rows.front().size()); }
  bool operator==(const CellBlock&) const = default;
};

// The block as tab-separated text, one line per row, each line ended by "\n", as spreadsheets and
// text editors take it. A tab or a line end inside a cell (which the notation never uses) becomes a
// space, so that the text keeps the block's shape.
std::string BlockToTsv(const CellBlock& block);

// The block that tab-separated text holds: lines ended by "\n" or "\r\n" (the last line end is
// optional), cells between tabs; shorter lines are padded with empty cells to the longest one.
// Empty text gives an empty block.
CellBlock TsvToBlock(std::string_view text);

// The texts of the cells in `rect` (clamped to the grid).
CellBlock CopyBlock(const TabGrid& grid, const GridRect& rect);

// A change of cells: the grid takes the shape Cols x Rows, then Texts are written with their top-left
// cell at (Left, Top). Texts falling outside the shape are dropped.
struct CellEdit {
  int Cols = 1;
  int Rows = 1;
  int Left = 0;
  int Top = 0;
  CellBlock Texts;
  bool operator==(const CellEdit&) const = default;
};

// The change that pastes `block` with its top-left cell at (left, top): past the last column the grid
// gains columns; past the last voice it gains voices up to `maxVoices` and the rows beyond are
// dropped. A one-cell block pasted on a larger selection fills every cell of it, as in a spreadsheet.
CellEdit PasteEdit(const TabGrid& grid, const GridRect& selection, const CellBlock& block, int maxVoices);

// The change that empties the cells of `rect`, durations included; the shape stays.
CellEdit ClearEdit(const TabGrid& grid, const GridRect& rect);

// Why an edit cannot be made: a text the tablature file cannot store (the file writer's own message,
// naming the cell where it would land) or a grid larger than any file may hold. None when it can.
std::optional<Message> RefusedEdit(const CellEdit& edit);

// Applies the edit to the grid and returns the edit that restores the grid as it was.
CellEdit ApplyCellEdit(TabGrid& grid, const CellEdit& edit);

// Applies the edit to the tablature: the grid changes, the cells that new rows and columns need are
// attached, and the tablature is marked modified and due for a new check. Returns the inverse edit.
CellEdit ApplyCellEdit(TConsort& consort, const CellEdit& edit);

}  // namespace sonavel
