// The playback timer of the desktop program: a precise Qt timer whose ticks keep to ideal times.
// An interval set while a tick is handled counts from that tick's due time, not from the moment the
// handler got round to it, so that the delays of painting and of the MIDI output do not add up.
#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

#include "consort/playback_timer.h"

namespace sonavel {

class QtPlaybackTimer : public QObject, public PlaybackTimer {
  Q_OBJECT
 public:
  explicit QtPlaybackTimer(QObject* parent = nullptr);

  void SetInterval(int ms) override;
  void Start() override;
  void Stop() override;
  bool Active() const override { return active_; }

  int Interval() const { return interval_; }
  void SetTickHandler(std::function<void()> handler) { tick_ = std::move(handler); }

 private:
  void Schedule();
  void Fire();

  QTimer timer_;
  QElapsedTimer clock_;
  std::function<void()> tick_;
  int interval_ = 1000;
  qint64 deadline_ = 0;  // ms on clock_
  qint64 tickDue_ = 0;
  bool active_ = false;
  bool inTick_ = false;
};

}  // namespace sonavel
