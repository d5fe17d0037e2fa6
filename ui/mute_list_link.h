// Keeps the mute list of a tablature window beside the voices it mutes: the list and the grid scroll
// their rows together, by whole rows, whichever of the two is scrolled.
#pragma once

class QListWidget;
class QWidget;

namespace sonavel {

class TGridSonavel;

// The list's entry i stands beside grid row i + 1 (row 0 is the durations, beside the column label).
// `bottomGap` is a spacer under the list, which this keeps as high as what lies under the grid's rows
// (its frame, its horizontal scroll bar when shown), so that the list ends where the rows do and can
// always scroll as far as the grid.
void LinkMuteListToRows(QListWidget& list, TGridSonavel& grid, QWidget& bottomGap);

}  // namespace sonavel
