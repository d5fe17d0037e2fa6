// Draws a lattice scene with QPainter: the same picture as the SVG file, for the PNG image of the
// command-line tool and for the lattice pane.
#pragma once
#include <QFontMetricsF>
#include <QPainter>
#include <vector>

#include "plot/lattice_scene.h"

namespace sonavel {

void PaintLatticeScene(QPainter& painter, const LatticeScene& scene);

// The font of the names beside the points.
QFont LatticeNameFont(const QFont& base);
// Where a point's name is written, in the scene's pixels.
QRectF LatticeNameRect(const LatticeScene& scene, const LatticePoint& point, const QFontMetricsF& metrics);
// The lattice fitted into width x height with room for every name: a name is written right of its
// point, so the points keep the widest name's room from the right edge.
LatticeScene FitLatticeWithNames(const std::vector<LatticePoint>& background, const std::vector<LatticePoint>& sounding,
                                 double width, double height, double maxUnit, const QFontMetricsF& metrics);

}  // namespace sonavel
