#include "plot/lattice_scene.h"

#include <algorithm>

namespace sonavel {
namespace {

bool Linked(const LatticePoint& a, const LatticePoint& b) {
  const auto dx = b.Fifths - a.Fifths;
  const auto dy = b.Thirds - a.Thirds;
  return (dx == 1 && dy == 0) || (dx == 0 && dy == 1) || (dx == 1 && dy == -1) || (dx == -1 && dy == 0) ||
         (dx == 0 && dy == -1) || (dx == -1 && dy == 1);
}

}  // namespace

LatticeScene FitLattice(std::vector<LatticePoint> background, std::vector<LatticePoint> sounding, double width,
                        double height, double maxUnit) {
  LatticeScene scene;
  scene.Width = width;
  scene.Height = height;
  std::int64_t left = 0, right = 0, bottom = 0, top = 0;
  for (const auto* points : {&background, &sounding}) {
    for (const LatticePoint& p : *points) {
      left = std::min(left, p.Fifths);
      right = std::max(right, p.Fifths);
      bottom = std::min(bottom, p.Thirds);
      top = std::max(top, p.Thirds);
    }
  }
  // One step of room on every side, for the names and the dots' size.
  const double across = static_cast<double>(right - left) + 2.0;
  const double up = static_cast<double>(top - bottom) + 2.0;
  scene.Unit = std::max(std::min({maxUnit, width / across, height / up}), 1.0);
  scene.OriginX = (width - (static_cast<double>(right + left)) * scene.Unit) / 2.0;
  scene.OriginY = (height + (static_cast<double>(top + bottom)) * scene.Unit) / 2.0;
  for (std::size_t i = 0; i < sounding.size(); ++i) {
    for (std::size_t j = i + 1; j < sounding.size(); ++j) {
      if (Linked(sounding[i], sounding[j])) scene.Links.emplace_back(sounding[i], sounding[j]);
    }
  }
  scene.Background = std::move(background);
  scene.Sounding = std::move(sounding);
  return scene;
}

}  // namespace sonavel
