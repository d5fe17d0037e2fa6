// The one playback timer of the program, its clock, and what the engine asks of the window around it.
//
// Playback schedules against ideal times: a column's onset is the previous column's ideal onset plus
// its duration, so the timer is armed with absolute deadlines on a monotonic clock, never with
// intervals counted "from now". The desktop program implements these over a precise single-shot
// timer and an elapsed-time clock; QueueTimer (queue_timer.h) implements them with no window system,
// over the real clock (SteadyLoop) or a virtual one (ManualTimer), for tests, benchmarks, the
// command-line tool and offline rendering.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace sonavel {

// A monotonic clock, in microseconds from an arbitrary origin.
class PlaybackClock {
 public:
  virtual ~PlaybackClock() = default;
  virtual std::int64_t NowUs() const = 0;
  // Blocks until the clock reads at least timeUs. Playback only waits so for the short remainder
  // between the painted highlight and the ideal onset (at most a few milliseconds).
  virtual void WaitUntil(std::int64_t timeUs) {
    for (std::int64_t left = timeUs - NowUs(); left > 0; left = timeUs - NowUs()) {
      std::this_thread::sleep_for(std::chrono::microseconds(left));
    }
  }
};

// A one-shot wake-up belonging to one model (its glide is paced by it). Destroying it cancels it.
class PlaybackAlarm {
 public:
  virtual ~PlaybackAlarm() = default;
  // Calls wake once, on the user-interface thread, at or after deadlineUs; replaces any pending
  // wake-up. The alarm is no longer pending when wake runs, so wake may arm it again.
  virtual void WakeAt(std::int64_t deadlineUs, std::function<void()> wake) = 0;
  virtual void Cancel() = 0;
  virtual bool Pending() const = 0;
};

// The program's one column timer. Its tick is the main window's handler, which calls Advance on the
// model of the active tablature window.
class PlaybackTimer : public PlaybackClock {
 public:
  // Enables and disables the tick.
  virtual void Start() = 0;
  virtual void Stop() = 0;
  virtual bool Active() const = 0;
  // The next tick comes once, at or after deadlineUs (if the timer is active then); setting it
  // replaces the previous deadline. A deadline already past ticks as soon as the event loop runs.
  virtual void SetDeadline(std::int64_t deadlineUs) = 0;
  // The last deadline set, even after its tick came; tells a model whether the tick is its own.
  virtual std::int64_t Deadline() const = 0;
  // How late after its deadline a tick may come by the timer's own resolution (1000 for a timer of
  // whole milliseconds); playback arms the tick that much earlier and waits for the onset itself.
  virtual std::int64_t WakeSlackUs() const { return 0; }
  // A new wake-up of the same clock, independent of the tick.
  virtual std::unique_ptr<PlaybackAlarm> NewAlarm() = 0;
};

class PlaybackHost {
 public:
  virtual ~PlaybackHost() = default;
  // Paints the highlighted column now, before the notes sound. Only paints: it must not dispatch
  // other events (a command could delete the column being played, or a tick re-enter PlayColumn).
  virtual void PaintPending() = 0;
  // Releases the transport's play button (presses its invisible partner).
  virtual void ReleasePlayButton() = 0;
};

}  // namespace sonavel

// The queue-driven timers (ManualTimer, SteadyLoop) come with the interfaces.
#include "consort/queue_timer.h"  // IWYU pragma: export
