#include "ui/lattice_painter.h"

#include <QPen>
#include <algorithm>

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
  painter.drawText(LatticeNameRect(scene, p, QFontMetricsF(painter.font())).bottomLeft() -
                       QPointF(0, QFontMetricsF(painter.font()).descent()),
                   QString::fromStdString(LatticeName(p)));
}

}  // namespace

QFont LatticeNameFont(const QFont& base) {
  QFont font = base;
  font.setPixelSize(11);
  return font;
}

QRectF LatticeNameRect(const LatticeScene& scene, const LatticePoint& point, const QFontMetricsF& metrics) {
  const QString name = QString::fromStdString(LatticeName(point));
  const double baseline = scene.Y(point) - scene.Unit * 0.2;
  return {scene.X(point) + scene.Unit * 0.2, baseline - metrics.ascent(), metrics.horizontalAdvance(name),
          metrics.ascent() + metrics.descent()};
}

LatticeScene FitLatticeWithNames(const std::vector<LatticePoint>& background, const std::vector<LatticePoint>& sounding,
                                 double width, double height, double maxUnit, const QFontMetricsF& metrics) {
  double widest = 0.0;
  for (const auto* points : {&background, &sounding}) {
    for (const LatticePoint& p : *points) {
      widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(LatticeName(p))));
    }
  }
  LatticeScene scene = FitLattice(background, sounding, std::max(width - widest, 1.0), height, maxUnit);
  scene.Width = width;
  return scene;
}

void PaintLatticeScene(QPainter& painter, const LatticeScene& scene) {
  painter.fillRect(QRectF(0, 0, scene.Width, scene.Height), Qt::white);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setFont(LatticeNameFont(painter.font()));
  painter.setPen(QPen(QColor(0x1f, 0x77, 0xb4), 2.0));
  for (const auto& [a, b] : scene.Links) painter.drawLine(QPointF(scene.X(a), scene.Y(a)), QPointF(scene.X(b), scene.Y(b)));
  for (const LatticePoint& p : scene.Background) PaintPoint(painter, scene, p, false);
  for (const LatticePoint& p : scene.Sounding) PaintPoint(painter, scene, p, true);
}

}  // namespace sonavel
