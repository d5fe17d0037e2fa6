// PlaybackTimer over a plain queue of deadlines, with no window system. SteadyLoop runs it on the
// real clock (benchmarks, the command-line tool); ManualTimer on a virtual clock that only moves when
// told (tests, offline rendering).
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "consort/playback_timer.h"

namespace sonavel {

class QueueTimer : public PlaybackTimer {
 public:
  QueueTimer() = default;
  ~QueueTimer() override;
  QueueTimer(const QueueTimer&) = delete;
  QueueTimer& operator=(const QueueTimer&) = delete;

  // What a tick does: the program's tick handler (in the desktop program, the main window's).
  std::function<void()> OnTick;

  void Start() override { active_ = true; }
  // Also drops the pending tick.
  void Stop() override;
  bool Active() const override { return active_; }
  void SetDeadline(std::int64_t deadlineUs) override;
  std::int64_t Deadline() const override { return deadline_; }
  std::unique_ptr<PlaybackAlarm> NewAlarm() override;

  // The earliest deadline of a pending wake-up: the tick (when active) or an alarm.
  std::optional<std::int64_t> NextDue() const;
  // Runs the earliest wake-up if it is due at now (the tick before an alarm at the same deadline).
  // False when nothing was due.
  bool RunOneDue(std::int64_t now);
  int Ticks() const { return ticks_; }

 private:
  class Alarm;
  friend class Alarm;

  bool active_ = false;
  bool tickPending_ = false;
  std::int64_t deadline_ = 0;
  int ticks_ = 0;
  std::vector<Alarm*> alarms_;
};

// A virtual clock: time stands still until RunUntil or RunAll moves it.
class ManualTimer : public QueueTimer {
 public:
  std::int64_t NowUs() const override { return Now; }
  // Time passes while the program waits; nothing runs meanwhile.
  void WaitUntil(std::int64_t timeUs) override { Now = std::max(Now, timeUs); }
  // Moves the clock to timeUs, running on the way every wake-up due by then, each at its deadline.
  void RunUntil(std::int64_t timeUs);
  // Runs wake-ups, moving the clock to each, until none is pending or limit ran; returns how many.
  int RunAll(int limit = 10'000'000);

  std::int64_t Now = 0;
};

// The real monotonic clock; Run sleeps until each deadline and runs what is due.
class SteadyLoop : public QueueTimer {
 public:
  std::int64_t NowUs() const override;
  // Runs until nothing is pending, or until done() says so (checked after each wake-up).
  void Run(const std::function<bool()>& done = {});
};

}  // namespace sonavel
