// The views the Fenêtres menu shows under every tablature window's grid.
#include "settings/settings.h"
#include "ui/pitch_pane.h"
#include "ui/tfgrille.h"
#include "ui/tfinterface.h"

namespace sonavel {

bool TFInterface::PitchViewShown() const { return actions_.pitchView && actions_.pitchView->isChecked(); }

void TFInterface::ShowPitchViews(bool shown) {
  // Windows opened from now on read it from the settings.
  settings_.PitchView = shown;
  for (TFGrille* window : TablatureWindows()) {
    window->ShowPitchPane(shown);
    window->ApplyViewShares();
  }
}

void TFInterface::RememberViewShares(int lattice, int pitch) {
  settings_.LatticeShare = lattice;
  settings_.PitchShare = pitch;
}

}  // namespace sonavel
