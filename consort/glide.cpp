#include "consort/glide.h"

#include "midi/tmidi.h"

namespace sonavel {

void Glide::Begin(double step) {
  count_ = 0;
  step_ = step;
}

void Glide::AddVoice(int channel, double from, double to) {
  if (count_ >= MaxVoices) return;
  voices_[count_++] = {channel, to < from, from, to};
}

bool Glide::Pass(TMidi& midi) {
  bool moved = false;
  for (int i = 0; i < count_; ++i) {
    Voice& v = voices_[i];
    const bool shortOfTarget = v.Downward ? v.Current > v.Target : v.Current < v.Target;
    if (shortOfTarget) {
      v.Current += v.Downward ? -step_ : step_;
      midi.PitchBend(v.Channel, v.Current);
      moved = true;
    } else {
      midi.PitchBend(v.Channel, v.Target);
    }
  }
  return moved;
}

void Glide::Jump(TMidi& midi) const {
  for (int i = 0; i < count_; ++i) midi.PitchBend(voices_[i].Channel, voices_[i].Target);
}

}  // namespace sonavel
