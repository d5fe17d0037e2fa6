// Playback: the transport of one tablature model. It sounds the model's columns on a MIDI output at
// ideal times, paced by the program's one column timer, and runs the glides between them. The output,
// the timer and the glissando step are handed in: a model that is only checked needs none of them.
#pragma once
#include <cstdint>
#include <memory>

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

  TMidi& Midi() { return midi_; }
  PlaybackTimer& Timer() { return timer_; }

 private:
  void PlayColumnAt(int col, std::int64_t onsetUs);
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
};

}  // namespace sonavel
