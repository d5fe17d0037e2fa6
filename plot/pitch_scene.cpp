#include "plot/pitch_scene.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace sonavel {
namespace {

constexpr double KeyCents = 100.0;
constexpr double LabelHeight = 11.0;

// Bars a little thinner than a key's height, so that notes a key apart stay apart; never thinner than
// a few pixels, so that a pane squeezed into little height still shows them.
double BarThicknessFor(double pixelsPerCent) { return std::clamp(KeyCents * pixelsPerCent * 0.6, 3.0, 8.0); }

}  // namespace

std::string KeyName(int key) {
  static constexpr std::array<const char*, 12> Names = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  const int octave = (key >= 0 ? key / 12 : (key - 11) / 12) - 2;
  return Names[static_cast<std::size_t>((key % 12 + 12) % 12)] + std::to_string(octave);
}

bool PitchScene::Named(const KeyLine& key) const {
  return NameEvery <= 1.0 || key.Key % 12 == 0;
}

void FitCents(const PitchPicture& picture, double& bottomCents, double& topCents) {
  if (picture.Marks.empty()) {
    bottomCents = 3600.0;  // C3
    topCents = 4800.0;
    return;
  }
  bottomCents = (std::floor(picture.LowestCents / KeyCents) - 1.0) * KeyCents;
  topCents = (std::ceil(picture.HighestCents / KeyCents) + 1.0) * KeyCents;
}

std::vector<KeyLine> KeyLines(double bottomCents, double topCents) {
  std::vector<KeyLine> keys;
  const int lowest = static_cast<int>(std::lround(bottomCents / KeyCents));
  const int highest = static_cast<int>(std::lround(topCents / KeyCents));
  for (int k = lowest; k <= highest; ++k) {
    keys.push_back({k + 24, k * KeyCents, KeyName(k + 24)});
  }
  return keys;
}

PitchScene PageScene(const PitchPicture& picture, double pixelsPerBeat, double pixelsPerCent) {
  PitchScene scene;
  FitCents(picture, scene.BottomCents, scene.TopCents);
  scene.Keys = KeyLines(scene.BottomCents, scene.TopCents);
  scene.PlotLeft = SceneNamesWidth;
  scene.PlotTop = SceneMargin;
  scene.PixelsPerCent = pixelsPerCent;
  scene.BarThickness = BarThicknessFor(pixelsPerCent);
  scene.NameEvery = KeyCents * pixelsPerCent >= LabelHeight ? 1.0 : 12.0;
  scene.ColumnX.reserve(picture.ColumnStarts.size());
  for (double beats : picture.ColumnStarts) scene.ColumnX.push_back(scene.PlotLeft + beats * pixelsPerBeat);
  scene.Width = scene.ColumnX.back() + SceneMargin;
  scene.Height = scene.PlotBottom() + SceneMargin;
  return scene;
}

PitchScene PaneScene(const PitchPicture& picture, std::vector<double> columnX, double namesWidth, double width,
                     double height) {
  PitchScene scene;
  FitCents(picture, scene.BottomCents, scene.TopCents);
  scene.Keys = KeyLines(scene.BottomCents, scene.TopCents);
  scene.PlotLeft = namesWidth;
  scene.PlotTop = SceneMargin / 2;
  scene.Width = width;
  scene.Height = height;
  const double plotHeight = std::max(height - SceneMargin, 1.0);
  scene.PixelsPerCent = plotHeight / std::max(scene.TopCents - scene.BottomCents, KeyCents);
  scene.BarThickness = BarThicknessFor(scene.PixelsPerCent);
  scene.NameEvery = KeyCents * scene.PixelsPerCent >= LabelHeight ? 1.0 : 12.0;
  scene.ColumnX = std::move(columnX);
  return scene;
}

}  // namespace sonavel
