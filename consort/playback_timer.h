// The one playback timer of the program, and what the engine asks of the window around it.
#pragma once

namespace sonavel {

class PlaybackTimer {
 public:
  virtual ~PlaybackTimer() = default;
  // Interval in milliseconds; setting it restarts the count from now.
  virtual void SetInterval(int ms) = 0;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual bool Active() const = 0;
};

class PlaybackHost {
 public:
  virtual ~PlaybackHost() = default;
  // Paints the highlighted column now, before the notes sound.
  virtual void PaintPending() = 0;
  // Releases the transport's play button (presses its invisible partner).
  virtual void ReleasePlayButton() = 0;
};

// A timer that only remembers what it was told: for tests and the command-line tool.
class ManualTimer : public PlaybackTimer {
 public:
  void SetInterval(int ms) override { Interval = ms; ++IntervalSets; }
  void Start() override { Running = true; }
  void Stop() override { Running = false; }
  bool Active() const override { return Running; }
  int Interval = 0;
  int IntervalSets = 0;
  bool Running = false;
};

}  // namespace sonavel
