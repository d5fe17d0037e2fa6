// The playback engine: columns sounded on the MIDI output at ideal times, glides paced
// at the speed of a MIDI wire without holding up the event loop.
#include <algorithm>
#include <cmath>

#include "consort/playback.h"

#include "consort/consort.h"
#include "consort/playback_timer.h"
#include "consort/sound.h"
#include "midi/tmidi.h"

namespace sonavel {

Playback::Playback(TConsort& model, TMidi& midi, PlaybackTimer& timer, double glissStep)
    : model_(model), midi_(midi), timer_(timer), glissStep_(glissStep), glideAlarm_(timer.NewAlarm()) {}

Playback::~Playback() = default;

void Playback::PlayColumn(int col) {
  // A command of the user starts a new chain from now; a glide still running ends at its targets.
  advanceWaiting_ = false;
  PlayColumnAt(col, timer_.NowUs());
}

void Playback::PlayColumnAt(int col, std::int64_t onsetUs) {
  if (col < 0 || col >= model_.Grid.ColCount()) {
    Stop();  // a column that no longer exists (the grid shrank): nothing to play, the transport is released
    return;
  }
  if (gliding_) EndGlide(true);

  const std::int64_t before = timer_.NowUs();
  model_.SetEditing(false);
  model_.Grid.SetCursor(col, model_.Grid.Row());
  model_.Select(-1, col);
  if (host_) host_->PaintPending();
  const std::int64_t painted = timer_.NowUs();
  paintLeadUs_ = std::max(painted - before, paintLeadUs_ - paintLeadUs_ / 8);
  // A tick that came ahead of its onset to paint first waits for the onset itself.
  if (onsetUs > painted) timer_.WaitUntil(onsetUs);

  const std::int64_t duration = model_.ColumnDurationUs(col);
  lastOnsetUs_ = onsetUs;
  nextOnsetUs_ = onsetUs + duration;
  chained_ = true;
  armedUs_ = nextOnsetUs_ - std::min({paintLeadUs_ + timer_.WakeSlackUs(), MaxPaintLeadUs, duration / 4});
  timer_.SetDeadline(armedUs_);

  const int left = model_.Grid.LeftCol();
  if (col >= left + model_.Grid.VisibleColCount()) {
    model_.Grid.SetLeftCol(left + 1);
  } else if (col > 0 && col <= left) {
    model_.Grid.SetLeftCol(left - 1);
  }

  const int voices = std::min(model_.Grid.RowCount() - 1, MaxVoices);
  for (int voice = 1; voice <= voices; ++voice) {
    if (model_.Mute[voice]) continue;
    if (const TCellule* cell = model_.CellAt(voice, col)) Sound(*cell, midi_, glissStep_);
  }
  // No repaint of the whole grid here: the host has painted the highlighted column, and the grid
  // follows its cursor and selection by itself. Repainting every visible cell at every column costs
  // more than a short column lasts and made the following onsets late.
  PlayGlissandi(col);
}

void Playback::PlayGlissandi(int col) {
  if (gliding_) EndGlide(true);
  // Only a positive step moves; Sound has made any other a jump.
  if (col <= 0 || col >= model_.Grid.ColCount() || !(glissStep_ > 0.0)) return;
  glide_.Begin(glissStep_);
  const int voices = std::min(model_.Grid.RowCount() - 1, MaxVoices);
  for (int voice = 1; voice <= voices; ++voice) {
    // A muted voice is left alone: its channel may still sound what it played before.
    if (model_.Mute[voice]) continue;
    const TCellule* cell = model_.CellAt(voice, col);
    if (cell && cell->GlissTarget && cell->Prev) glide_.AddVoice(voice, cell->Prev->Deviation, cell->Deviation);
  }
  if (glide_.Empty()) return;
  gliding_ = true;
  glideArrived_ = false;
  nextPassUs_ = timer_.NowUs();
  GlideSlice();
}

// Sends every pass that is due by now, one pass per wire time of its bends, then sleeps until the
// next one. The glide ends when the wire time of its last pass is over.
void Playback::GlideSlice() {
  const std::int64_t now = timer_.NowUs();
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

void Playback::EndGlide(bool jumpToTargets) {
  if (jumpToTargets && !glideArrived_) glide_.Jump(midi_);
  glideAlarm_->Cancel();
  glide_.Begin(0.0);
  gliding_ = false;
  glideArrived_ = false;
}

void Playback::Advance() {
  if (gliding_) {
    advanceWaiting_ = true;  // the next column waits for the glide's end
    return;
  }
  const bool ownTick = chained_ && timer_.Deadline() == armedUs_;
  if (model_.CurrentColumn >= model_.Grid.ColCount() - 1) {
    // The last column lasts its whole duration, though the tick came early to paint.
    if (ownTick && timer_.NowUs() < nextOnsetUs_ && nextOnsetUs_ - timer_.NowUs() <= MaxPaintLeadUs) {
      timer_.WaitUntil(nextOnsetUs_);
    }
    Stop();
    return;
  }
  ++model_.CurrentColumn;
  const std::int64_t now = timer_.NowUs();
  std::int64_t onset = now;
  // Go on with this model's chain when the tick is the one it armed and late by less than the
  // column lasts: the lateness is caught up within this column. A stall longer than the column
  // restarts the chain from now instead of firing overdue columns back to back.
  if (ownTick) {
    const std::int64_t lateness = now - nextOnsetUs_;
    constexpr std::int64_t kJitterUs = 1'000;  // timers of millisecond resolution
    const std::int64_t early = nextOnsetUs_ - armedUs_ + kJitterUs;
    if (lateness >= -early && lateness <= std::max(model_.ColumnDurationUs(model_.CurrentColumn), kJitterUs)) {
      onset = nextOnsetUs_;
    }
  }
  PlayColumnAt(model_.CurrentColumn, onset);
}

void Playback::Stop() {
  advanceWaiting_ = false;
  if (gliding_) EndGlide(false);
  for (int channel = 1; channel <= 16; ++channel) midi_.AllNotesOff(channel);
  timer_.Stop();
  chained_ = false;
  if (host_) host_->ReleasePlayButton();
  model_.SetEditing(true);
}

void Playback::StartTimer() { timer_.Start(); }
void Playback::StopTimer() { timer_.Stop(); }

// Going back to the start moves the model's cursor: the model does it, stopping this playback first.
void Playback::Rewind() { model_.Rewind(); }

}  // namespace sonavel
