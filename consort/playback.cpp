// The playback engine of TConsort: columns sounded on the MIDI output at ideal times, glides paced
// at the speed of a MIDI wire without holding up the event loop.
#include <algorithm>
#include <cmath>

#include "consort/consort.h"
#include "consort/playback_timer.h"
#include "consort/sound.h"
#include "midi/tmidi.h"

namespace sonavel {

std::int64_t TConsort::ColumnDurationUs(int col) const {
  const double us = ColumnDuration(col, false) * 1000.0;
  if (!(us > 0.0)) return 0;  // no duration, a negative one, or not a number
  constexpr double kLongest = 1.0e15;  // some thirty years: far beyond any real column
  return static_cast<std::int64_t>(std::nearbyint(std::min(us, kLongest)));
}

void TConsort::PlayColumn(int col) {
  // A command of the user starts a new chain from now; a glide still running ends at its targets.
  advanceWaiting_ = false;
  PlayColumnAt(col, Timer.NowUs());
}

void TConsort::PlayColumnAt(int col, std::int64_t onsetUs) {
  if (col < 0 || col >= Grid.ColCount()) {
    Stop();  // a column that no longer exists (the grid shrank): nothing to play, the transport is released
    return;
  }
  if (gliding_) EndGlide(true);

  const std::int64_t before = Timer.NowUs();
  SetEditing(false);
  Grid.SetCursor(col, Grid.Row());
  Select(-1, col);
  if (host_) host_->PaintPending();
  const std::int64_t painted = Timer.NowUs();
  paintLeadUs_ = std::max(painted - before, paintLeadUs_ - paintLeadUs_ / 8);
  // A tick that came ahead of its onset to paint first waits for the onset itself.
  if (onsetUs > painted) Timer.WaitUntil(onsetUs);

  const std::int64_t duration = ColumnDurationUs(col);
  lastOnsetUs_ = onsetUs;
  nextOnsetUs_ = onsetUs + duration;
  chained_ = true;
  armedUs_ = nextOnsetUs_ - std::min({paintLeadUs_ + Timer.WakeSlackUs(), MaxPaintLeadUs, duration / 4});
  Timer.SetDeadline(armedUs_);

  const int left = Grid.LeftCol();
  if (col >= left + Grid.VisibleColCount()) {
    Grid.SetLeftCol(left + 1);
  } else if (col > 0 && col <= left) {
    Grid.SetLeftCol(left - 1);
  }

  const int voices = std::min(Grid.RowCount() - 1, MaxVoices);
  for (int voice = 1; voice <= voices; ++voice) {
    if (Mute[voice]) continue;
    if (const TCellule* cell = CellAt(voice, col)) Sound(*cell, midi_);
  }
  // No repaint of the whole grid here: the host has painted the highlighted column, and the grid
  // follows its cursor and selection by itself. Repainting every visible cell at every column costs
  // more than a short column lasts and made the following onsets late.
  PlayGlissandi(col);
}

void TConsort::PlayGlissandi(int col) {
  if (gliding_) EndGlide(true);
  // Only a positive step moves; Sound has made any other a jump.
  if (col <= 0 || col >= Grid.ColCount() || !(GlissStep > 0.0)) return;
  glide_.Begin(GlissStep);
  const int voices = std::min(Grid.RowCount() - 1, MaxVoices);
  for (int voice = 1; voice <= voices; ++voice) {
    // A muted voice is left alone: its channel may still sound what it played before.
    if (Mute[voice]) continue;
    const TCellule* cell = CellAt(voice, col);
    if (cell && cell->GlissTarget && cell->Prev) glide_.AddVoice(voice, cell->Prev->Deviation, cell->Deviation);
  }
  if (glide_.Empty()) return;
  gliding_ = true;
  glideArrived_ = false;
  nextPassUs_ = Timer.NowUs();
  GlideSlice();
}

// Sends every pass that is due by now, one pass per wire time of its bends, then sleeps until the
// next one. The glide ends when the wire time of its last pass is over.
void TConsort::GlideSlice() {
  const std::int64_t now = Timer.NowUs();
  while (!glideArrived_ && nextPassUs_ <= now) {
    glideArrived_ = !glide_.Pass(midi_);
    nextPassUs_ += glide_.PassUs();
  }
  if (glideArrived_ && nextPassUs_ <= now) {
    EndGlide(false);
    if (advanceWaiting_) {
      // The glide outlasted its column: the next column starts a new chain from now.
      advanceWaiting_ = false;
      chained_ = false;
      Advance();
    }
    return;
  }
  glideAlarm_->WakeAt(nextPassUs_, [this] { GlideSlice(); });
}

void TConsort::EndGlide(bool jumpToTargets) {
  if (jumpToTargets && !glideArrived_) glide_.Jump(midi_);
  glideAlarm_->Cancel();
  glide_.Begin(0.0);
  gliding_ = false;
  glideArrived_ = false;
}

void TConsort::Advance() {
  if (gliding_) {
    advanceWaiting_ = true;  // the next column waits for the glide's end
    return;
  }
  const bool ownTick = chained_ && Timer.Deadline() == armedUs_;
  if (CurrentColumn >= Grid.ColCount() - 1) {
    // The last column lasts its whole duration, though the tick came early to paint.
    if (ownTick && Timer.NowUs() < nextOnsetUs_ && nextOnsetUs_ - Timer.NowUs() <= MaxPaintLeadUs) {
      Timer.WaitUntil(nextOnsetUs_);
    }
    Stop();
    return;
  }
  ++CurrentColumn;
  const std::int64_t now = Timer.NowUs();
  std::int64_t onset = now;
  // Go on with this model's chain when the tick is the one it armed and late by less than the
  // column lasts: the lateness is caught up within this column. A stall longer than the column
  // restarts the chain from now instead of firing overdue columns back to back.
  if (ownTick) {
    const std::int64_t lateness = now - nextOnsetUs_;
    constexpr std::int64_t kJitterUs = 1'000;  // timers of millisecond resolution
    const std::int64_t early = nextOnsetUs_ - armedUs_ + kJitterUs;
    if (lateness >= -early && lateness <= std::max(ColumnDurationUs(CurrentColumn), kJitterUs)) {
      onset = nextOnsetUs_;
    }
  }
  PlayColumnAt(CurrentColumn, onset);
}

void TConsort::Stop() {
  advanceWaiting_ = false;
  if (gliding_) EndGlide(false);
  for (int channel = 1; channel <= 16; ++channel) midi_.AllNotesOff(channel);
  StopTimer();
  chained_ = false;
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
