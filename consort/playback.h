// Playback: the transport of one tablature model. It sounds the model's columns on a MIDI output at
// ideal times, paced by the program's one column timer, and runs the glides between them. The output,
// the timer and the glissando step are handed in: a model that is only checked needs none of them.
//
// Two ways of delivering, by what the output can do:
// - An output that schedules (the embedded synthesizer, an ALSA sequencer queue) gets every message
//   stamped with its ideal time, LookaheadUs ahead of it, and sounds it on its own clock: a late
//   tick of the user-interface thread delays nothing as long as it is less late than the lookahead.
//   The highlight follows the sound: a column is shown when the output's clock, minus its stated
//   latency, reaches its onset. The end of the piece (the sixteen all-notes-off) is stamped too.
// - Any other output gets each message when the tick sends it; the tick then comes early by what
//   painting the highlight costs, and the notes follow the paint.
// The timer's clock and the output's clock share the steady clock's timeline.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>

#include "consort/glide.h"

namespace sonavel {

class TConsort;
class TMidi;
class PlaybackTimer;
class PlaybackHost;
class PlaybackAlarm;

// The glissando step of a new playback, in cents (the glissando speed control's initial 7 / 100).
inline constexpr double DefaultGlissStep = 0.07;

class Playback {
 public:
  Playback(TConsort& model, TMidi& midi, PlaybackTimer& timer, double glissStep = DefaultGlissStep);
  ~Playback();
  Playback(const Playback&) = delete;
  Playback& operator=(const Playback&) = delete;

  // Onsets follow ideal times: a column started by the timer's tick begins at the previous column's
  // ideal end; PlayColumn called directly (play, next, previous, a clicked column) starts a new
  // chain from now, and so does a tick later than the column it starts lasts.
  // The tick comes early by what painting the highlight recently cost and by the timer's slack (at
  // most 3 ms, at most a quarter of the column), so that the notes, which follow the paint, sound at
  // the ideal onset itself.
  // A glide runs in slices paced by the clock; the tick that falls due during a glide waits for its
  // end, and the next column then starts a new chain.
  void SetHost(PlaybackHost* host) { host_ = host; }
  void PlayColumn(int col);
  void PlayGlissandi(int col);
  void Advance();
  void Stop();
  void Rewind();
  void StartTimer();
  void StopTimer();
  bool Gliding() const { return gliding_; }

  // The cents of one glide step; 0 (or anything not positive) turns glides into jumps. A change
  // applies from the next column played.
  void SetGlissStep(double step) { glissStep_ = step; }
  double GlissStep() const { return glissStep_; }

  // The ideal onset of the column played last, on the timer's clock.
  std::int64_t LastOnsetUs() const { return lastOnsetUs_; }
  // The ideal onset of the column after it; the timer is armed a little before (see above).
  std::int64_t NextOnsetUs() const { return nextOnsetUs_; }
  static constexpr std::int64_t MaxPaintLeadUs = 3'000;
  // How far ahead of their time messages go to an output that schedules: longer than the stalls of
  // a busy user-interface thread (a repaint, a dialog opening, a loaded machine: tens of ms), short
  // enough that a change of mute, tempo or glissando speed, which applies from the next column not
  // yet handed over, feels immediate. Stop and the step commands drop what was handed over.
  static constexpr std::int64_t LookaheadUs = 50'000;
  // The lookahead for this output: 0 for one that sounds what it gets at once; never less than
  // LookaheadMarginUs beyond the least lead the output needs (a sound server's period).
  std::int64_t Lookahead() const;
  static constexpr std::int64_t LookaheadMarginUs = 30'000;

  TMidi& Midi() { return midi_; }
  PlaybackTimer& Timer() { return timer_; }

 private:
  bool Scheduling() const;
  void PlayColumnAt(int col, std::int64_t onsetUs);
  void ScheduleColumn(int col, std::int64_t onsetUs, bool showNow);
  void ScheduleAfter(int col, std::int64_t idealOnsetUs, bool ownChain);
  void Highlight(int col);
  void ShowSounding();
  void EndOfPiece();
  void Release();
  void GlideSlice();
  void EndGlide(bool jumpToTargets);

  TConsort& model_;
  TMidi& midi_;
  PlaybackTimer& timer_;
  double glissStep_;
  PlaybackHost* host_ = nullptr;

  bool chained_ = false;           // nextOnsetUs_ is the ideal onset of the next column
  std::int64_t nextOnsetUs_ = 0;
  std::int64_t lastOnsetUs_ = 0;
  std::int64_t armedUs_ = 0;       // the deadline this playback gave the timer
  std::int64_t paintLeadUs_ = 0;   // what painting the highlight recently cost (a decaying peak)
  Glide glide_;
  bool gliding_ = false;
  bool glideArrived_ = false;      // the last pass was sent; the glide ends when its wire time is over
  std::int64_t nextPassUs_ = 0;
  bool advanceWaiting_ = false;    // a tick came during the glide
  std::unique_ptr<PlaybackAlarm> glideAlarm_;

  // Scheduling ahead
  int scheduledCol_ = 0;           // the column handed over last
  bool ending_ = false;            // the end of the piece is handed over; the next tick releases
  std::int64_t glideEndUs_ = 0;    // the end of the wire time of the last glide handed over
  std::deque<std::pair<std::int64_t, int>> highlights_;  // (when, column) to show as it sounds
  std::unique_ptr<PlaybackAlarm> highlightAlarm_;
};

}  // namespace sonavel
