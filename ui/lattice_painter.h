// Draws a lattice scene with QPainter: the same picture as the SVG file, for the PNG image of the
// command-line tool and for the lattice pane.
#pragma once
#include <QPainter>

#include "plot/lattice_scene.h"

namespace sonavel {

void PaintLatticeScene(QPainter& painter, const LatticeScene& scene);

}  // namespace sonavel
