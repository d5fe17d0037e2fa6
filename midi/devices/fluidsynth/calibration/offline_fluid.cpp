#include "midi/devices/fluidsynth/calibration/offline_fluid.h"

#include <algorithm>

namespace sonavel {

OfflineFluid::OfflineFluid(const std::string& soundfont, double rate, bool effects, Samples samples)
    : rate_(rate) {
  settings_ = new_fluid_settings();
  fluid_settings_setint(settings_, "synth.dynamic-sample-loading", samples == Samples::OnDemand ? 1 : 0);
  fluid_settings_setnum(settings_, "synth.sample-rate", rate);
  fluid_settings_setint(settings_, "synth.reverb.active", effects ? 1 : 0);
  fluid_settings_setint(settings_, "synth.chorus.active", effects ? 1 : 0);
  fluid_settings_setint(settings_, "synth.cpu-cores", 1);
  synth_ = new_fluid_synth(settings_);
  if (synth_ == nullptr) {
    error_ = "Impossible de créer le synthétiseur";
    return;
  }
  fontId_ = fluid_synth_sfload(synth_, soundfont.c_str(), 1);
  if (fontId_ < 0) error_ = "Impossible de charger la banque de sons " + soundfont;
}

OfflineFluid::~OfflineFluid() {
  if (synth_ != nullptr) delete_fluid_synth(synth_);
  if (settings_ != nullptr) delete_fluid_settings(settings_);
}

void OfflineFluid::Render(std::size_t frames, std::vector<float>& left, std::vector<float>& right) {
  const std::size_t start = left.size();
  left.resize(start + frames, 0.0f);
  right.resize(start + frames, 0.0f);
  if (synth_ == nullptr) return;
  // FluidSynth takes an int count: render in slices.
  for (std::size_t done = 0; done < frames;) {
    if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) break;  // the rest stays silent
    const int slice = int(std::min<std::size_t>(frames - done, 1 << 16));
    fluid_synth_write_float(synth_, slice, left.data() + start + done, 0, 1,
                            right.data() + start + done, 0, 1);
    done += std::size_t(slice);
  }
  rendered_ += frames;
}

void OfflineFluid::AlignToBlock() {
  if (synth_ == nullptr) return;
  const auto block = std::size_t(std::max(1, fluid_synth_get_internal_bufsize(synth_)));
  const std::size_t rest = (block - rendered_ % block) % block;
  if (rest == 0) return;
  std::vector<float> left, right;
  Render(rest, left, right);
}

void OfflineFluid::RenderMono(std::size_t frames, std::vector<float>& out) {
  left_.clear();
  right_.clear();
  Render(frames, left_, right_);
  const std::size_t start = out.size();
  out.resize(start + frames);
  for (std::size_t i = 0; i < frames; ++i) out[start + i] = left_[i] + right_[i];
}

}  // namespace sonavel
