#include "ui/lattice_view.h"

#include <QPainter>

#include "plot/lattice_scene.h"
#include "ui/lattice_painter.h"

namespace sonavel {

LatticeView::LatticeView(QWidget* parent) : QWidget(parent) {
  setObjectName("LatticeView");
  setAttribute(Qt::WA_OpaquePaintEvent);
  setToolTip(QStringLiteral("Treillis de la colonne : quintes de gauche à droite, tierces pures de bas en haut"));
}

void LatticeView::SetPoints(std::vector<LatticePoint> background, std::vector<LatticePoint> sounding, int column) {
  if (background == background_ && sounding == sounding_ && column == column_) return;
  background_ = std::move(background);
  sounding_ = std::move(sounding);
  column_ = column;
  update();
}

void LatticeView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  constexpr double Caption = 14.0;
  const LatticeScene scene = FitLatticeWithNames(background_, sounding_, width(), height() - Caption, 40.0,
                                                 QFontMetricsF(LatticeNameFont(painter.font())));
  painter.fillRect(rect(), Qt::white);
  painter.translate(0, Caption);
  PaintLatticeScene(painter, scene);
  painter.resetTransform();
  painter.setPen(QColor(0x60, 0x60, 0x60));
  QFont font = painter.font();
  font.setPixelSize(10);
  painter.setFont(font);
  if (column_ >= 0) painter.drawText(QPointF(4, 11), QStringLiteral("colonne %1").arg(column_ + 1));
}

}  // namespace sonavel
