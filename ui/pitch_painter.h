// Draws a pitch scene with QPainter: the same picture as the SVG file, for the PNG image of the
// command-line tool and for the pitch pane under the grid.
#pragma once
#include <QPainter>

#include "plot/pitch_picture.h"
#include "plot/pitch_scene.h"

namespace sonavel {

// The light lines of the keys across the plot, from x `left` to `right`.
void PaintKeyLines(QPainter& painter, const PitchScene& scene, double left, double right);
// The keys' names, right-aligned left of the plot, on a white band so that scrolled notes pass under.
void PaintKeyNames(QPainter& painter, const PitchScene& scene);
// The marks that overlap the columns first to end - 1 (the ones a view shows), each voice in its colour.
void PaintMarks(QPainter& painter, const PitchPicture& picture, const PitchScene& scene, int first, int end);
// The whole scene on white.
void PaintPitchScene(QPainter& painter, const PitchPicture& picture, const PitchScene& scene);

}  // namespace sonavel
