#include "ui/lattice_painter.h"

#include <QPen>

namespace sonavel {
namespace {

void PaintPoint(QPainter& painter, const LatticeScene& scene, const LatticePoint& p, bool sounding) {
  const QColor ink = sounding ? QColor(0x1f, 0x77, 0xb4) : QColor(0xd0, 0xd0, 0xd0);
  const double r = scene.Unit * (sounding ? 0.16 : 0.1);
  painter.setPen(Qt::NoPen);
  painter.setBrush(ink);
  painter.drawEllipse(QPointF(scene.X(p), scene.Y(p)), r, r);
  if (!scene.Named()) return;
  painter.setPen(sounding ? QColor(0x20, 0x20, 0x20) : QColor(0xa0, 0xa0, 0xa0));
  painter.drawText(QPointF(scene.X(p) + scene.Unit * 0.2, scene.Y(p) - scene.Unit * 0.2),
                   QString::fromStdString(LatticeName(p)));
}

}  // namespace

void PaintLatticeScene(QPainter& painter, const LatticeScene& scene) {
  painter.fillRect(QRectF(0, 0, scene.Width, scene.Height), Qt::white);
  painter.setRenderHint(QPainter::Antialiasing, true);
  QFont font = painter.font();
  font.setPixelSize(11);
  painter.setFont(font);
  painter.setPen(QPen(QColor(0x1f, 0x77, 0xb4), 2.0));
  for (const auto& [a, b] : scene.Links) painter.drawLine(QPointF(scene.X(a), scene.Y(a)), QPointF(scene.X(b), scene.Y(b)));
  for (const LatticePoint& p : scene.Background) PaintPoint(painter, scene, p, false);
  for (const LatticePoint& p : scene.Sounding) PaintPoint(painter, scene, p, true);
}

}  // namespace sonavel
