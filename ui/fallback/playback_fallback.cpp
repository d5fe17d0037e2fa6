// Column playback for builds whose model does not bring its own playback engine yet: the build
// adds this file only when no source of the model defines TConsort::PlayColumn.
#include <cmath>

#include "consort/consort.h"
#include "consort/playback_timer.h"
#include "midi/tmidi.h"

namespace sonavel {
namespace {

void SoundCell(const TCellule& cell, TMidi& midi) {
  if (cell.IsHold) return;
  if (cell.GlissTarget) {
    if (GlissStep == 0) midi.PitchBend(cell.Row, cell.Deviation);
    return;
  }
  midi.AllNotesOff(cell.Row);
  if (!cell.IsSilence && cell.Key() >= 0 && cell.Key() <= 127) {
    midi.NoteOn(cell.Row, cell.PitchClass, static_cast<std::int8_t>(cell.SoundingOctave()), cell.Velocity,
                cell.Deviation);
  }
}

}  // namespace

void TConsort::PlayColumn(int col) {
  SetEditing(false);
  Grid.SetCursor(col, Grid.Row());
  Select(-1, col);
  if (host_) host_->PaintPending();
  Timer.SetInterval(static_cast<int>(std::nearbyint(ColumnDuration(col, false))));
  if (col >= Grid.LeftCol() + Grid.VisibleColCount()) Grid.SetLeftCol(Grid.LeftCol() + 1);
  else if (col > 0 && col <= Grid.LeftCol()) Grid.SetLeftCol(Grid.LeftCol() - 1);
  for (int voice = 1; voice < Grid.RowCount() && voice <= MaxVoices; ++voice) {
    if (Mute[voice]) continue;
    if (const TCellule* cell = CellAt(voice, col)) SoundCell(*cell, midi_);
  }
  Grid.Repaint();
  PlayGlissandi(col);
}

void TConsort::PlayGlissandi(int col) {
  if (col == 0 || GlissStep == 0) return;
  struct Glide {
    int voice;
    double current;
    double target;
  };
  std::vector<Glide> glides;
  for (int voice = 1; voice < Grid.RowCount() && voice <= MaxVoices; ++voice) {
    const TCellule* cell = CellAt(voice, col);
    if (cell && cell->GlissTarget && cell->Prev) glides.push_back({voice, cell->Prev->Deviation, cell->Deviation});
  }
  for (bool stepped = !glides.empty(); stepped;) {
    stepped = false;
    for (Glide& g : glides) {
      const bool down = g.target < g.current;
      if (down ? g.current > g.target : g.current < g.target) {
        g.current += down ? -GlissStep : GlissStep;
        midi_.PitchBend(g.voice, g.current);
        stepped = true;
      } else {
        midi_.PitchBend(g.voice, g.target);
      }
    }
  }
}

void TConsort::Advance() {
  if (CurrentColumn < Grid.ColCount() - 1) {
    ++CurrentColumn;
    PlayColumn(CurrentColumn);
  } else {
    Stop();
  }
}

void TConsort::Stop() {
  for (int channel = 1; channel <= 16; ++channel) midi_.AllNotesOff(channel);
  StopTimer();
  if (host_) host_->ReleasePlayButton();
  SetEditing(true);
}

void TConsort::Rewind() {
  Stop();
  CurrentColumn = 0;
  Grid.SetLeftCol(0);
  Grid.SetCursor(0, Grid.Row());
  Select(-1, 0);
}

}  // namespace sonavel
