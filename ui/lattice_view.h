// LatticeView: the lattice of the current column, the pitch classes of the whole tablature faint
// behind. Fed plain values: the points.
#pragma once
#include <QWidget>
#include <vector>

#include "notation/lattice.h"

namespace sonavel {

class LatticeView : public QWidget {
  Q_OBJECT
 public:
  explicit LatticeView(QWidget* parent = nullptr);

  void SetPoints(std::vector<LatticePoint> background, std::vector<LatticePoint> sounding, int column);
  const std::vector<LatticePoint>& Sounding() const { return sounding_; }
  QSize sizeHint() const override { return {200, 160}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<LatticePoint> background_;
  std::vector<LatticePoint> sounding_;
  int column_ = -1;
};

}  // namespace sonavel
