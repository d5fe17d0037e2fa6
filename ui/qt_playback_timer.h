// The playback timer of the desktop program: precise single-shot Qt timers armed with absolute
// deadlines on one monotonic clock, so that columns keep to their ideal onsets whatever the delays
// of painting and of the MIDI output.
#pragma once
#include <QObject>
#include <QTimer>
#include <functional>

#include "consort/playback_timer.h"
#include "midi/midi_backend.h"

namespace sonavel {

class QtPlaybackTimer : public QObject, public PlaybackTimer {
  Q_OBJECT
 public:
  explicit QtPlaybackTimer(QObject* parent = nullptr);

  // The steady clock, the timeline of the outputs' clocks: a stamp needs no conversion.
  std::int64_t NowUs() const override { return SteadyNowUs(); }
  void Start() override;
  void Stop() override;
  bool Active() const override { return active_; }
  void SetDeadline(std::int64_t deadlineUs) override;
  std::int64_t Deadline() const override { return deadline_; }
  // Qt's precise timers count whole milliseconds.
  std::int64_t WakeSlackUs() const override { return 1000; }
  std::unique_ptr<PlaybackAlarm> NewAlarm() override;

  void SetTickHandler(std::function<void()> handler) { tick_ = std::move(handler); }
  bool TickPending() const { return pending_; }

 private:
  void Schedule();
  void Fire();

  QTimer timer_;
  std::function<void()> tick_;
  std::int64_t deadline_ = 0;
  bool pending_ = false;
  bool active_ = false;
};

// Milliseconds to wait from now until a deadline, rounded up so that a wake-up never comes early.
int MsUntil(std::int64_t deadlineUs, std::int64_t nowUs);

}  // namespace sonavel
