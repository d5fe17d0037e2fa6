// What the program tells about the pitch of one cell: the note, its frequency (A3 = 440 Hz), its
// distance from the equal-tempered key and its interval to every other voice sounding in the same
// column, in cents and as an exact ratio of the exponents of 2, 3 and 5. The status bar shows it for
// the current cell, a tooltip for any cell.
#pragma once
#include <string>
#include <vector>

namespace sonavel {

class TConsort;

class PitchReadout {
 public:
  // Reads the model's own parsed cells: a cursor move parses at most the columns changed since.
  explicit PitchReadout(TConsort& consort) : consort_(consort) {}

  // The texts changed from this column on; the cells there are parsed again when next read.
  void TextsChanged(int fromCol);
  // Columns or voices came or went: every cell is relinked and parsed again when next read.
  void ShapeChanged();

  // The read-out of the cell at (col, row), one line per fact: the cell and its note, the frequency
  // and the distance from equal temperament, then one line per other voice sounding. A silence, a
  // faulty cell and a duration say what they are in one line. Nothing outside the grid.
  std::vector<std::string> Lines(int col, int row);

 private:
  void ParseThrough(int col);

  TConsort& consort_;
  int parsedThrough_ = -1;  // the columns up to this one are parsed as their texts stand
  bool relink_ = true;
  bool pythagorean_ = false;
};

// The lines in one, as the status bar shows them.
std::string OneLine(const std::vector<std::string>& lines);

}  // namespace sonavel
