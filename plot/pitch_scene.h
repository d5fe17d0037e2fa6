// Where the pitch picture goes on a page or a pane: columns across, cents up, the equal-tempered keys
// as light lines with their names at the left. Shared by the SVG writer and the Qt painters so that
// every picture of a tablature is drawn the same way.
#pragma once
#include <string>
#include <vector>

#include "plot/pitch_picture.h"

namespace sonavel {

// The name of an equal-tempered key as the notation writes it: "C3" is middle C (key 60), "F#2".
std::string KeyName(int key);

struct KeyLine {
  int Key = 0;
  double Cents = 0.0;  // above C0
  std::string Name;
};

struct PitchScene {
  double Width = 0.0;
  double Height = 0.0;
  double PlotLeft = 0.0;  // the names of the keys are drawn left of it
  double PlotTop = 0.0;
  // Where each column starts across, and where the last one ends: one more value than columns.
  std::vector<double> ColumnX;
  // The cents shown: from a key under the lowest note to a key over the highest.
  double TopCents = 0.0;
  double BottomCents = 0.0;
  double PixelsPerCent = 0.0;
  double BarThickness = 0.0;
  std::vector<KeyLine> Keys;  // from the lowest up
  // Every key is named when they are this far apart; closer, only the C's.
  double NameEvery = 1.0;

  double Y(double cents) const { return PlotTop + (TopCents - cents) * PixelsPerCent; }
  double PlotBottom() const { return Y(BottomCents); }
  // The name of a key is drawn when there is room for it.
  bool Named(const KeyLine& key) const;
};

// The room around the plot, in pixels.
inline constexpr double SceneNamesWidth = 40.0;
inline constexpr double SceneMargin = 8.0;

// The cents the picture needs: one key of room under its lowest and over its highest note, a whole
// octave from C3 when nothing sounds.
void FitCents(const PitchPicture& picture, double& bottomCents, double& topCents);

// The keys from bottomCents to topCents (both on keys), with their names.
std::vector<KeyLine> KeyLines(double bottomCents, double topCents);

// A page for the whole picture: column widths proportional to their durations.
PitchScene PageScene(const PitchPicture& picture, double pixelsPerBeat, double pixelsPerCent);

// A pane of a given height whose columns start at the given x positions (one more than columns).
PitchScene PaneScene(const PitchPicture& picture, std::vector<double> columnX, double namesWidth, double width,
                     double height);

}  // namespace sonavel
