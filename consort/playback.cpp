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
    : model_(model),
      midi_(midi),
      timer_(timer),
      glissStep_(glissStep),
      glideAlarm_(timer.NewAlarm()),
      highlightAlarm_(timer.NewAlarm()) {}

Playback::~Playback() = default;

bool Playback::Scheduling() const { return midi_.Backend().Schedules(); }

std::int64_t Playback::Lookahead() const {
  if (!Scheduling()) return 0;
  return std::max(LookaheadUs, midi_.Backend().MinimumLeadUs() + LookaheadMarginUs);
}

void Playback::PlayColumn(int col) {
  // A command of the user starts a new chain from now and sounds at once: what was handed over
  // ahead is dropped, a glide still running ends at its targets.
  advanceWaiting_ = false;
  if (Scheduling()) {
    midi_.DropScheduled();
    highlights_.clear();
    highlightAlarm_->Cancel();
    ending_ = false;
    glideEndUs_ = 0;
    if (col < 0 || col >= model_.Grid().ColCount()) {
      Stop();
      return;
    }
    // Shown at once; sounding as soon as the output can place it exactly, so that the chain of ideal
    // onsets that starts here holds from its first column.
    ScheduleColumn(col, timer_.NowUs() + midi_.Backend().MinimumLeadUs(), true);
    return;
  }
  PlayColumnAt(col, timer_.NowUs());
}

void Playback::PlayColumnAt(int col, std::int64_t onsetUs) {
  if (col < 0 || col >= model_.Grid().ColCount()) {
    Stop();  // a column that no longer exists (the grid shrank): nothing to play, the transport is released
    return;
  }
  if (Scheduling()) {
    ScheduleColumn(col, onsetUs, false);
    return;
  }
  if (gliding_) EndGlide(true);

  const std::int64_t before = timer_.NowUs();
  model_.SetEditing(false);
  model_.Grid().SetCursor(col, model_.Grid().Row());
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

  const int left = model_.Grid().LeftCol();
  if (col >= left + model_.Grid().VisibleColCount()) {
    model_.Grid().SetLeftCol(left + 1);
  } else if (col > 0 && col <= left) {
    model_.Grid().SetLeftCol(left - 1);
  }

  const int voices = std::min(model_.Grid().RowCount() - 1, MaxVoices);
  for (int voice = 1; voice <= voices; ++voice) {
    if (model_.IsMuted(voice)) continue;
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
  if (col <= 0 || col >= model_.Grid().ColCount() || !(glissStep_ > 0.0)) return;
  glide_.Begin(glissStep_);
  const int voices = std::min(model_.Grid().RowCount() - 1, MaxVoices);
  for (int voice = 1; voice <= voices; ++voice) {
    // A muted voice is left alone: its channel may still sound what it played before.
    if (model_.IsMuted(voice)) continue;
    const TCellule* cell = model_.CellAt(voice, col);
    if (cell && cell->GlissTarget && cell->Prev) glide_.AddVoice(voice, cell->Prev->Deviation, cell->Deviation);
  }
  if (glide_.Empty()) return;
  gliding_ = true;
  glideArrived_ = false;
  // Handed over ahead, the glide starts at its column's onset; sent at once, from now.
  nextPassUs_ = Scheduling() ? lastOnsetUs_ : timer_.NowUs();
  GlideSlice();
}

// Sends every pass that is due by now, one pass per wire time of its bends, then sleeps until the
// next one. The glide ends when the wire time of its last pass is over.
void Playback::GlideSlice() {
  const bool scheduling = Scheduling();
  const std::int64_t now = timer_.NowUs();
  const std::int64_t horizon = now + Lookahead();
  while (!glideArrived_ && nextPassUs_ <= horizon) {
    if (scheduling) midi_.SetStamp(nextPassUs_);
    glideArrived_ = !glide_.Pass(midi_);
    nextPassUs_ += glide_.PassUs();
  }
  midi_.ClearStamp();
  if (glideArrived_ && nextPassUs_ <= horizon) {
    glideEndUs_ = nextPassUs_;
    EndGlide(false);
    if (advanceWaiting_ && scheduling) {
      // The glide outlasted its column: the next column starts a new chain at the glide's end.
      advanceWaiting_ = false;
      ScheduleAfter(chained_ ? scheduledCol_ : model_.CurrentColumn(), glideEndUs_, true);
    } else if (advanceWaiting_) {
      // The glide outlasted its column: the next column starts a new chain from now.
      advanceWaiting_ = false;
      chained_ = false;
      Advance();
    }
    return;
  }
  glideAlarm_->WakeAt(nextPassUs_ - Lookahead(), [this] { GlideSlice(); });
}

void Playback::EndGlide(bool jumpToTargets) {
  if (jumpToTargets && !glideArrived_) glide_.Jump(midi_);
  glideAlarm_->Cancel();
  glide_.Begin(0.0);
  gliding_ = false;
  glideArrived_ = false;
}

void Playback::Advance() {
  if (!midi_.Backend().Alive()) {
    Stop();  // the device went away: the transport is released rather than ticking into nothing
    return;
  }
  if (gliding_) {
    advanceWaiting_ = true;  // the next column waits for the glide's end
    return;
  }
  const bool ownTick = chained_ && timer_.Deadline() == armedUs_;
  if (Scheduling()) {
    if (ending_ && ownTick) {
      EndOfPiece();
    } else if (ownTick) {
      ScheduleAfter(scheduledCol_, nextOnsetUs_, true);
    } else {
      ScheduleAfter(model_.CurrentColumn(), timer_.NowUs(), false);
    }
    return;
  }
  if (model_.CurrentColumn() >= model_.Grid().ColCount() - 1) {
    // The last column lasts its whole duration, though the tick came early to paint.
    if (ownTick && timer_.NowUs() < nextOnsetUs_ && nextOnsetUs_ - timer_.NowUs() <= MaxPaintLeadUs) {
      timer_.WaitUntil(nextOnsetUs_);
    }
    Stop();
    return;
  }
  model_.GoToColumn(model_.CurrentColumn() + 1);
  const std::int64_t now = timer_.NowUs();
  std::int64_t onset = now;
  // Go on with this model's chain when the tick is the one it armed and late by less than the
  // column lasts: the lateness is caught up within this column. A stall longer than the column
  // restarts the chain from now instead of firing overdue columns back to back.
  if (ownTick) {
    const std::int64_t lateness = now - nextOnsetUs_;
    constexpr std::int64_t kJitterUs = 1'000;  // timers of millisecond resolution
    const std::int64_t early = nextOnsetUs_ - armedUs_ + kJitterUs;
    if (lateness >= -early && lateness <= std::max(model_.ColumnDurationUs(model_.CurrentColumn()), kJitterUs)) {
      onset = nextOnsetUs_;
    }
  }
  PlayColumnAt(model_.CurrentColumn(), onset);
}

void Playback::Stop() {
  advanceWaiting_ = false;
  ending_ = false;
  if (gliding_) EndGlide(false);
  // Silence at once: what was handed over ahead is dropped first, so that nothing sounds after.
  midi_.ClearStamp();
  midi_.DropScheduled();
  highlights_.clear();
  highlightAlarm_->Cancel();
  glideEndUs_ = 0;
  for (int channel = 1; channel <= 16; ++channel) midi_.AllNotesOff(channel);
  Release();
}

void Playback::Release() {
  timer_.Stop();
  chained_ = false;
  if (host_) host_->ReleasePlayButton();
  model_.SetEditing(true);
}

// Handed over ahead: the column's messages stamped with its onset, its highlight kept for the time
// it sounds, the tick armed a lookahead before the next onset.
void Playback::ScheduleColumn(int col, std::int64_t onsetUs, bool showNow) {
  if (gliding_) EndGlide(true);
  model_.SetEditing(false);
  const std::int64_t now = timer_.NowUs();
  if (showNow || onsetUs <= now) {
    Highlight(col);  // a command of the user, or a late tick: shown at once
  } else {
    highlights_.emplace_back(onsetUs + midi_.Backend().LatencyUs(), col);
    if (!highlightAlarm_->Pending()) highlightAlarm_->WakeAt(highlights_.front().first, [this] { ShowSounding(); });
  }

  const std::int64_t duration = model_.ColumnDurationUs(col);
  lastOnsetUs_ = onsetUs;
  nextOnsetUs_ = onsetUs + duration;
  chained_ = true;
  ending_ = false;
  scheduledCol_ = col;
  armedUs_ = nextOnsetUs_ - Lookahead();
  timer_.SetDeadline(armedUs_);

  midi_.SetStamp(onsetUs);
  const int voices = std::min(model_.Grid().RowCount() - 1, MaxVoices);
  for (int voice = 1; voice <= voices; ++voice) {
    if (model_.IsMuted(voice)) continue;
    if (const TCellule* cell = model_.CellAt(voice, col)) Sound(*cell, midi_, glissStep_);
  }
  midi_.ClearStamp();
  PlayGlissandi(col);
}

// The column after col, at its ideal onset when the chain is this playback's own and the tick is
// less late than the column lasts, else from now. After the last column, the end of the piece.
void Playback::ScheduleAfter(int col, std::int64_t idealOnsetUs, bool ownChain) {
  const std::int64_t now = timer_.NowUs();
  // A column never starts before the glide handed over last has reached its targets.
  if (ownChain && idealOnsetUs < glideEndUs_) idealOnsetUs = glideEndUs_;
  if (col >= model_.Grid().ColCount() - 1) {
    if (!ownChain) {
      Stop();
      return;
    }
    // The last column lasts its whole duration: its notes end at its ideal end, and the transport
    // is released when that end is heard.
    const std::int64_t end = std::max(idealOnsetUs, now);
    midi_.SetStamp(end);
    for (int channel = 1; channel <= 16; ++channel) midi_.AllNotesOff(channel);
    midi_.ClearStamp();
    ending_ = true;
    armedUs_ = end + midi_.Backend().LatencyUs();
    timer_.SetDeadline(armedUs_);
    return;
  }
  const int next = col + 1;
  std::int64_t onset = now;
  if (ownChain) {
    constexpr std::int64_t kJitterUs = 1'000;
    if (now - idealOnsetUs <= std::max(model_.ColumnDurationUs(next), kJitterUs)) onset = idealOnsetUs;
  }
  PlayColumnAt(next, onset);
}

void Playback::Highlight(int col) {
  model_.Grid().SetCursor(col, model_.Grid().Row());
  model_.Select(-1, col);
  const int left = model_.Grid().LeftCol();
  if (col >= left + model_.Grid().VisibleColCount()) {
    model_.Grid().SetLeftCol(left + 1);
  } else if (col > 0 && col <= left) {
    model_.Grid().SetLeftCol(left - 1);
  }
  model_.GoToColumn(col);
  if (host_) host_->PaintPending();
}

// Shows the column sounding now; columns that came and went meanwhile (a stalled thread, columns of
// no duration) are skipped.
void Playback::ShowSounding() {
  const std::int64_t now = timer_.NowUs();
  int col = -1;
  while (!highlights_.empty() && highlights_.front().first <= now) {
    col = highlights_.front().second;
    highlights_.pop_front();
  }
  if (col >= 0 && col < model_.Grid().ColCount()) Highlight(col);
  if (!highlights_.empty()) highlightAlarm_->WakeAt(highlights_.front().first, [this] { ShowSounding(); });
}

// The end of the piece is heard: the transport is released; its all-notes-off were handed over.
void Playback::EndOfPiece() {
  ending_ = false;
  advanceWaiting_ = false;
  if (!highlights_.empty()) {
    const int col = highlights_.back().second;
    highlights_.clear();
    highlightAlarm_->Cancel();
    if (col < model_.Grid().ColCount()) Highlight(col);
  }
  Release();
}

void Playback::StartTimer() { timer_.Start(); }
void Playback::StopTimer() { timer_.Stop(); }

// Going back to the start moves the model's cursor: the model does it, stopping this playback first.
void Playback::Rewind() { model_.Rewind(); }

}  // namespace sonavel
