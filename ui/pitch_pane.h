// PitchPane: the pitch view and the lattice of a tablature window, under its grid. It follows the
// grid by itself (texts, column widths, scrolling, the current column) and rebuilds the picture a
// moment after the texts change, so that typing never waits for it.
#pragma once
#include <QTimer>
#include <QWidget>
#include <functional>

#include "plot/pitch_picture.h"
#include "ui/lattice_view.h"
#include "ui/pitch_view.h"

namespace sonavel {

class TGridSonavel;

class PitchPane : public QWidget {
  Q_OBJECT
 public:
  // `options` gives the mute flags and the tuning mode when the picture is rebuilt; `alignTo` is the
  // widget whose left edge the grid's row labels start at (the window's body).
  PitchPane(TGridSonavel& grid, std::function<PitchOptions()> options, QWidget* parent = nullptr);

  PitchView* pitchView;
  LatticeView* latticeView;

  // Rebuilds the picture now (a changed mute flag or tuning mode), when the pane is shown.
  void Rebuild();
  // Rebuilds it a moment later, once for a burst of changes.
  void RebuildSoon();
  QSize sizeHint() const override { return {400, 240}; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Align();
  void FollowCurrentColumn();
  void UpdateLattice();

  TGridSonavel& grid_;
  std::function<PitchOptions()> options_;
  QTimer rebuildTimer_;
  std::vector<LatticePoint> allPoints_;
};

}  // namespace sonavel
