#include "consort/queue_timer.h"

#include "midi/midi_backend.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace sonavel {

class QueueTimer::Alarm : public PlaybackAlarm {
 public:
  explicit Alarm(QueueTimer* owner) : owner_(owner) { owner_->alarms_.push_back(this); }
  ~Alarm() override {
    if (owner_) std::erase(owner_->alarms_, this);
  }
  void WakeAt(std::int64_t deadlineUs, std::function<void()> wake) override {
    deadline_ = deadlineUs;
    wake_ = std::move(wake);
    pending_ = static_cast<bool>(wake_);
  }
  void Cancel() override {
    pending_ = false;
    wake_ = nullptr;
  }
  bool Pending() const override { return pending_; }

  QueueTimer* owner_;
  bool pending_ = false;
  std::int64_t deadline_ = 0;
  std::function<void()> wake_;
};

QueueTimer::~QueueTimer() {
  for (Alarm* alarm : alarms_) alarm->owner_ = nullptr;
}

void QueueTimer::Stop() {
  active_ = false;
  tickPending_ = false;
}

void QueueTimer::SetDeadline(std::int64_t deadlineUs) {
  deadline_ = deadlineUs;
  tickPending_ = true;
}

std::unique_ptr<PlaybackAlarm> QueueTimer::NewAlarm() { return std::make_unique<Alarm>(this); }

std::optional<std::int64_t> QueueTimer::NextDue() const {
  std::optional<std::int64_t> due;
  if (active_ && tickPending_) due = deadline_;
  for (const Alarm* alarm : alarms_) {
    if (alarm->pending_ && (!due || alarm->deadline_ < *due)) due = alarm->deadline_;
  }
  return due;
}

bool QueueTimer::RunOneDue(std::int64_t now) {
  Alarm* earliest = nullptr;
  for (Alarm* alarm : alarms_) {
    if (alarm->pending_ && (!earliest || alarm->deadline_ < earliest->deadline_)) earliest = alarm;
  }
  const bool tickDue = active_ && tickPending_ && deadline_ <= now;
  if (tickDue && (!earliest || deadline_ <= earliest->deadline_)) {
    tickPending_ = false;
    ++ticks_;
    if (OnTick) OnTick();
    return true;
  }
  if (earliest && earliest->deadline_ <= now) {
    // The callback may re-arm or destroy its alarm: take it out first.
    std::function<void()> wake = std::move(earliest->wake_);
    earliest->Cancel();
    wake();
    return true;
  }
  return false;
}

void ManualTimer::RunUntil(std::int64_t timeUs) {
  for (auto due = NextDue(); due && *due <= timeUs; due = NextDue()) {
    Now = std::max(Now, *due);
    RunOneDue(Now);
  }
  Now = std::max(Now, timeUs);
}

int ManualTimer::RunAll(int limit) {
  int ran = 0;
  for (auto due = NextDue(); due && ran < limit; due = NextDue()) {
    Now = std::max(Now, *due);
    if (RunOneDue(Now)) ++ran;
  }
  return ran;
}

std::int64_t SteadyLoop::NowUs() const { return SteadyNowUs(); }

void SteadyLoop::Run(const std::function<bool()>& done) {
  using Clock = std::chrono::steady_clock;
  for (auto due = NextDue(); due; due = NextDue()) {
    const std::int64_t wait = *due - NowUs();
    if (wait > 0) std::this_thread::sleep_until(Clock::now() + std::chrono::microseconds(wait));
    RunOneDue(NowUs());
    if (done && done()) return;
  }
}

}  // namespace sonavel
