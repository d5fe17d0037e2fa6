#include "ui/qt_playback_timer.h"

#include <algorithm>

namespace sonavel {

QtPlaybackTimer::QtPlaybackTimer(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &QtPlaybackTimer::Fire);
  clock_.start();
}

void QtPlaybackTimer::SetInterval(int ms) {
  interval_ = std::max(ms, 0);
  deadline_ = (inTick_ ? tickDue_ : clock_.elapsed()) + interval_;
  if (active_) Schedule();
}

void QtPlaybackTimer::Start() {
  if (active_) return;
  active_ = true;
  deadline_ = clock_.elapsed() + interval_;
  Schedule();
}

void QtPlaybackTimer::Stop() {
  active_ = false;
  timer_.stop();
}

void QtPlaybackTimer::Schedule() {
  timer_.start(static_cast<int>(std::max<qint64>(0, deadline_ - clock_.elapsed())));
}

void QtPlaybackTimer::Fire() {
  if (!active_) return;
  // A tick that comes much too late (the machine was busy) starts a new pace instead of catching up.
  tickDue_ = std::max(deadline_, clock_.elapsed() - 50);
  // Without a new interval the timer goes on at the same pace.
  deadline_ = tickDue_ + interval_;
  Schedule();
  inTick_ = true;
  if (tick_) tick_();
  inTick_ = false;
}

}  // namespace sonavel
