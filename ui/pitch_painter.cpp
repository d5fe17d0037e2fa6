/*
 * Paints a pitch scene with QPainter in three layers: key lines, then each voice's marks, then key
 * names on a white band over the left margin. PaintPitchScene draws the whole picture in that
 * order. A view can call the layers separately and limit the marks to a window of columns.
 */
#include "ui/pitch_painter.h"

#include <QPen>

#include "plot/voice_colours.h"

namespace sonavel {
namespace {

QColor ColourOf(const PitchMark& mark) {
  const Rgb rgb = VoiceColour(mark.Voice);
  QColor colour(rgb.Red, rgb.Green, rgb.Blue);
  // A muted mark keeps its voice's hue but is drawn at MutedOpacity.
  if (mark.Muted) colour.setAlphaF(static_cast<float>(MutedOpacity));
  return colour;
}

}  // namespace

void PaintKeyLines(QPainter& painter, const PitchScene& scene, double left, double right) {
  const QPen octave(QColor(0xc8, 0xc8, 0xc8), 1.0);
  const QPen key(QColor(0xec, 0xec, 0xec), 1.0);
  for (const KeyLine& line : scene.Keys) {
    // Keys that are multiples of 12 get the octave pen; every other key gets the lighter pen.
    painter.setPen(line.Key % 12 == 0 ? octave : key);
    const double y = scene.Y(line.Cents);
    painter.drawLine(QPointF(left, y), QPointF(right, y));
  }
}

void PaintKeyNames(QPainter& painter, const PitchScene& scene) {
  // The names are painted after the marks, so the band covers any mark that reaches into the
  // margin.
  painter.fillRect(QRectF(0, 0, scene.PlotLeft, scene.Height), Qt::white);
  QFont font = painter.font();
  font.setPixelSize(9);
  painter.setFont(font);
  painter.setPen(QColor(0x60, 0x60, 0x60));
  for (const KeyLine& line : scene.Keys) {
    if (!scene.Named(line)) continue;
    // Each name sits in a box 12 pixels high, centred on its key's y and ending 4 pixels left of
    // the plot.
    const QRectF box(0, scene.Y(line.Cents) - 6, scene.PlotLeft - 4, 12);
    painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(line.Name));
  }
}

void PaintMarks(QPainter& painter, const PitchPicture& picture, const PitchScene& scene, int first, int end) {
  QPen pen;
  pen.setWidthF(scene.BarThickness);
  pen.setCapStyle(Qt::FlatCap);
  for (int voice = 1; voice <= picture.Voices; ++voice) {
    const std::size_t stop = picture.VoiceStarts[voice];
    // Voices are numbered from 1. VoiceStarts[voice] is where this voice's marks stop, and
    // FirstMarkFrom gives the first mark for column first. The break assumes each voice's marks
    // are in column order.
    for (std::size_t i = FirstMarkFrom(picture, voice, first); i < stop; ++i) {
      const PitchMark& mark = picture.Marks[i];
      if (mark.Column >= end) break;
      pen.setColor(ColourOf(mark));
      painter.setPen(pen);
      // Only a slope needs smoothing; level bars are drawn faster without it and look the same.
      painter.setRenderHint(QPainter::Antialiasing, mark.Glide);
      painter.drawLine(QPointF(scene.ColumnX[mark.Column], scene.Y(mark.Cents)),
                       QPointF(scene.ColumnX[mark.EndColumn], scene.Y(mark.EndCents)));
    }
  }
}

void PaintPitchScene(QPainter& painter, const PitchPicture& picture, const PitchScene& scene) {
  painter.fillRect(QRectF(0, 0, scene.Width, scene.Height), Qt::white);
  painter.setRenderHint(QPainter::Antialiasing, true);
  // The key lines run from the plot's left edge to the last column's x.
  PaintKeyLines(painter, scene, scene.PlotLeft, scene.ColumnX.back());
  PaintMarks(painter, picture, scene, 0, picture.Columns);
  PaintKeyNames(painter, scene);
}

}  // namespace sonavel
