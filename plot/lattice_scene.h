// Where the lattice of a column goes on a page or a pane: fifths across, major thirds up, the points
// of the whole tablature faint behind the points sounding in the column. Shared by the SVG writer
// and the Qt painters.
#pragma once
#include <utility>
#include <vector>

#include "notation/lattice.h"

namespace sonavel {

struct LatticeScene {
  double Width = 0.0;
  double Height = 0.0;
  double Unit = 0.0;  // pixels between neighbouring points
  double OriginX = 0.0;  // where C (0,0) is
  double OriginY = 0.0;
  std::vector<LatticePoint> Background;  // every pitch class of the tablature
  std::vector<LatticePoint> Sounding;    // the column's
  // Sounding points a fifth, a major third or a minor third apart: a just triad shows as a triangle.
  std::vector<std::pair<LatticePoint, LatticePoint>> Links;

  double X(const LatticePoint& p) const { return OriginX + static_cast<double>(p.Fifths) * Unit; }
  double Y(const LatticePoint& p) const { return OriginY - static_cast<double>(p.Thirds) * Unit; }
  // Names fit beside the points.
  bool Named() const { return Unit >= 20.0; }
};

// Fits every point (and C) into width x height, steps at most maxUnit pixels apart.
LatticeScene FitLattice(std::vector<LatticePoint> background, std::vector<LatticePoint> sounding, double width,
                        double height, double maxUnit);

}  // namespace sonavel
