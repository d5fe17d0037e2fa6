// Keeps the mute list of a tablature window beside the voices it mutes: the list and the grid scroll
// their rows together, by whole rows, whichever of the two is scrolled.
#pragma once

class QListWidget;
class QWidget;

namespace sonavel {

class TGridSonavel;

// The list's entry i stands beside grid row i + 1 (row 0 is the durations, beside the column label).
// `bottomGap` is a spacer under the list, which this sizes to the grid's horizontal scroll bar, so that
// the list never shows more rows than the grid and can always scroll as far.
void LinkMuteListToRows(QListWidget& list, TGridSonavel& grid, QWidget& bottomGap);

}  // namespace sonavel
