#include "midi/devices/fluidsynth/calibration/synth_calibration.h"

#include <algorithm>
#include <cmath>

#include "midi/devices/fluidsynth/calibration/voice_layers.h"

namespace sonavel {

int ExactFluidBend(int value) {
  const double scaled = double(value - 8192) * 128.0 / 127.0;
  return std::clamp(8192 + int(std::lround(scaled)), 0, 16383);
}

SynthCalibration::SynthCalibration(fluid_synth_t* synth, std::shared_ptr<CalibrationStore> store)
    : synth_(synth), store_(std::move(store)) {
  applied_.fill(-1);
  Show();
  for (auto& a : active_) a.store(nullptr, std::memory_order_relaxed);
  // Replaced measurements are kept, not freed, in the synthesis context: room for many of them
  // is made here, so that keeping one allocates nothing there.
  retired_.reserve(1024);
}

void SynthCalibration::AskFor(std::uint32_t packed) {
  if (synth_ == nullptr || !store_) return;
  const auto status = std::uint8_t(packed & 0xFF);
  const auto channel = std::size_t(status & 0x0F);
  if ((status & 0xF0) == 0xC0) {
    const int program = int((packed >> 8) & 0x7F);
    sentProgram_[channel] = program;
    if (wholePrograms_) store_->Request(program);
  } else if ((status & 0xF0) == 0x90 && ((packed >> 16) & 0x7F) != 0) {
    // A key played before it is measured goes ahead of the rest of its program; asked once, the
    // store measures it whatever comes next.
    const auto key = std::size_t((packed >> 8) & 0x7F);
    auto& asked = asked_[std::size_t(sentProgram_[channel])];
    if (asked.test(key)) return;
    asked.set(key);
    const auto errors = store_->Find(sentProgram_[channel]);
    if (!errors || !errors->Keys[key].Measured()) store_->RequestKeys(sentProgram_[channel], KeySet().set(key));
  }
}

void SynthCalibration::Observe(std::uint32_t packed) {
  if (synth_ == nullptr) return;
  const auto status = std::uint8_t(packed & 0xFF);
  if ((status & 0xF0) == 0xC0) {
    const int channel = status & 0x0F;
    program_[std::size_t(channel)] = int((packed >> 8) & 0x7F);
    // Applied at once, unless the store is busy: then at the next Refresh.
    if (store_ && !Apply(channel, false)) generation_ = ~std::uint64_t{0};
    Show();
  }
  Refresh();
}

void SynthCalibration::NoteStarted(int channel, int key, int /*velocity*/) {
  if (synth_ == nullptr || channel < 0 || channel > 15) return;
  const ProgramErrors* errors = active_[std::size_t(channel)].load(std::memory_order_acquire);
  if (errors == nullptr) return;
  RetuneNewVoices(synth_, channel, key, *errors, FractionDitherCents);
}

void SynthCalibration::Publish(int channel, std::shared_ptr<const ProgramErrors> errors) {
  const auto c = std::size_t(channel);
  active_[c].store(errors.get(), std::memory_order_release);
  if (held_[c] && held_[c] != errors) retired_.push_back(std::move(held_[c]));
  held_[c] = std::move(errors);
}

void SynthCalibration::SetStore(std::shared_ptr<CalibrationStore> store) {
  if (synth_ == nullptr || store == store_) return;
  for (int channel = 0; channel < 16; ++channel) {
    if (applied_[std::size_t(channel)] < 0) continue;
    Publish(channel, nullptr);
    fluid_synth_set_gen(synth_, channel, GEN_VIBLFOTOPITCH, 0.0f);
    applied_[std::size_t(channel)] = -1;
  }
  store_ = std::move(store);
  generation_ = ~std::uint64_t{0};
  asked_.fill({});
  if (!store_) return;
  if (wholePrograms_)
    for (int program : program_) store_->Request(program);
  RefreshNow();
}

void SynthCalibration::Refresh() {
  if (!store_ || synth_ == nullptr) return;
  const auto generation = store_->Generation();
  if (generation == generation_) return;
  bool all = true;
  for (int channel = 0; channel < 16; ++channel) all = Apply(channel, false) && all;
  // What the store was too busy to give is fetched at the next call.
  if (all) generation_ = generation;
  Show();
}

void SynthCalibration::Show() {
  for (std::size_t c = 0; c < 16; ++c) appliedShown_[c].store(applied_[c], std::memory_order_release);
  generationShown_.store(generation_, std::memory_order_release);
}

void SynthCalibration::WaitForPrograms(int program) {
  if (!store_) return;
  if (program >= 0) {
    store_->Wait(program);
  } else {
    for (int channel = 0; channel < 16; ++channel) store_->Wait(program_[std::size_t(channel)]);
  }
  RefreshNow();
}

void SynthCalibration::WaitForKeys(int program, const KeySet& keys) {
  if (!store_) return;
  store_->WaitKeys(program, keys);
  RefreshNow();
}

void SynthCalibration::RefreshNow() {
  if (!store_) return;
  const auto generation = store_->Generation();
  for (int channel = 0; channel < 16; ++channel) Apply(channel, true);
  generation_ = generation;
  Show();
}

bool SynthCalibration::Apply(int channel, bool wait) {
  const auto c = std::size_t(channel);
  const int program = program_[c];
  // A drum kit (bank 128, the General MIDI percussion channel) keeps its own tuning.
  int fontId = 0, bank = 0, preset = 0;
  const bool drums = fluid_synth_get_program(synth_, channel, &fontId, &bank, &preset) == FLUID_OK &&
                     bank >= 128;
  std::shared_ptr<const ProgramErrors> errors;
  if (!drums) {
    if (wait) {
      errors = store_->Find(program);
    } else if (!store_->TryFind(program, errors)) {
      return false;
    }
  }
  if (!errors) {
    if (applied_[c] >= 0) {
      Publish(channel, nullptr);
      fluid_synth_set_gen(synth_, channel, GEN_VIBLFOTOPITCH, 0.0f);
      applied_[c] = -1;
    }
    return true;
  }
  if (applied_[c] == program && held_[c] == errors) return true;
  Publish(channel, std::move(errors));
  if (applied_[c] < 0) fluid_synth_set_gen(synth_, channel, GEN_VIBLFOTOPITCH, FractionDitherCents);
  applied_[c] = program;
  return true;
}

}  // namespace sonavel
