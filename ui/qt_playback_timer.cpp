/*
 * Wakes playback at absolute deadlines, in microseconds on the steady clock, with single-shot
 * precise Qt timers. QtPlaybackTimer holds one pending deadline and calls its tick handler only
 * between Start and Stop. Each QtAlarm from NewAlarm reads the same clock but arms its own timer
 * with its own callback. Both re-arm when a timeout arrives before its deadline.
 */
#include "ui/qt_playback_timer.h"

#include <algorithm>
#include <limits>

namespace sonavel {

int MsUntil(std::int64_t deadlineUs, std::int64_t nowUs) {
  const std::int64_t waitUs = deadlineUs - nowUs;
  if (waitUs <= 0) return 0;
  // Rounded up: 1500 µs gives 2 ms and 1000 µs gives 1 ms. A deadline that is now or past gives 0,
  // and very long waits stop at the largest int.
  const std::int64_t ms = (waitUs + 999) / 1000;
  return static_cast<int>(std::min<std::int64_t>(ms, std::numeric_limits<int>::max()));
}

namespace {

class QtAlarm : public PlaybackAlarm {
 public:
  explicit QtAlarm(const PlaybackClock& clock) : clock_(clock) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Fire(); });
  }
  void WakeAt(std::int64_t deadlineUs, std::function<void()> wake) override {
    deadline_ = deadlineUs;
    wake_ = std::move(wake);
    pending_ = true;
    timer_.start(MsUntil(deadline_, clock_.NowUs()));
  }
  void Cancel() override {
    pending_ = false;
    timer_.stop();
  }
  bool Pending() const override { return pending_; }

 private:
  void Fire() {
    if (!pending_) return;
    if (clock_.NowUs() < deadline_) {
      timer_.start(MsUntil(deadline_, clock_.NowUs()));
      return;
    }
    pending_ = false;
    // The callback is moved out and pending_ cleared before the call, so the callback may arm this
    // alarm again.
    auto wake = std::move(wake_);
    wake();
  }

  const PlaybackClock& clock_;
  QTimer timer_;
  std::function<void()> wake_;
  std::int64_t deadline_ = 0;
  bool pending_ = false;
};

}  // namespace

QtPlaybackTimer::QtPlaybackTimer(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &QtPlaybackTimer::Fire);
}

void QtPlaybackTimer::Start() {
  active_ = true;
  // A deadline set while stopped is armed as soon as playback starts.
  if (pending_) Schedule();
}

void QtPlaybackTimer::Stop() {
  active_ = false;
  pending_ = false;
  timer_.stop();
}

void QtPlaybackTimer::SetDeadline(std::int64_t deadlineUs) {
  deadline_ = deadlineUs;
  pending_ = true;
  if (active_) Schedule();
}

std::unique_ptr<PlaybackAlarm> QtPlaybackTimer::NewAlarm() { return std::make_unique<QtAlarm>(*this); }

void QtPlaybackTimer::Schedule() { timer_.start(MsUntil(deadline_, NowUs())); }

void QtPlaybackTimer::Fire() {
  if (!active_ || !pending_) return;
  if (NowUs() < deadline_) {
    Schedule();
    return;
  }
  pending_ = false;
  if (tick_) tick_();
}

}  // namespace sonavel
