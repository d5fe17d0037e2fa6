/*
 * Applies a CalibrationStore's measured errors to a playing FluidSynth as per-channel key tunings.
 * Observe sees each outgoing MIDI word: a program change records the channel's program, requests
 * its measurement and applies it. Every message then calls Refresh, which re-applies all 16
 * channels only when the store's generation has moved. Each program's tuning is defined once in
 * tuning bank 0 under its own program number and shared by every channel playing it; applied_
 * holds the program tuned on each channel, -1 for none.
 */
#include "midi/devices/calibration/synth_calibration.h"

#include <algorithm>
#include <cmath>

namespace sonavel {

int ExactFluidBend(int value) {
  // Widens a bend by 128/127 around the centre: 8319 (127 above centre) becomes 8320, while 16383
  // would reach 16448 and is clamped.
  const double scaled = double(value - 8192) * 128.0 / 127.0;
  return std::clamp(8192 + int(std::lround(scaled)), 0, 16383);
}

std::array<double, 128> CorrectedKeyPitches(const ProgramErrors& errors) {
  std::array<double, 128> pitches{};
  for (std::size_t k = 0; k < pitches.size(); ++k) {
    const auto& key = errors.Keys[k];
    // Key k is asked for 100·k cents plus the dither offset, minus its error; key 60 measured 3
    // cents sharp gets 6000 + FractionDitherCents − 3, and an unreliable key gets no correction.
    pitches[k] = 100.0 * double(k) + FractionDitherCents - (key.Reliable ? key.Cents : 0.0);
  }
  return pitches;
}

SynthCalibration::SynthCalibration(fluid_synth_t* synth, std::shared_ptr<CalibrationStore> store)
    : synth_(synth), store_(std::move(store)) {
  applied_.fill(-1);
}

void SynthCalibration::Observe(std::uint32_t packed) {
  if (synth_ == nullptr) return;
  const auto status = std::uint8_t(packed & 0xFF);
  // Only a program change (status 0xCn, program in the second byte) changes state; other messages
  // just poll the store.
  if ((status & 0xF0) == 0xC0) {
    const int channel = status & 0x0F;
    const int program = int((packed >> 8) & 0x7F);
    program_[std::size_t(channel)] = program;
    if (!store_) return;
    store_->Request(program);
    Apply(channel);
  }
  Refresh();
}

void SynthCalibration::NoteStarted(int /*channel*/, int /*key*/, int /*velocity*/) {}

void SynthCalibration::SetStore(std::shared_ptr<CalibrationStore> store) {
  if (synth_ == nullptr || store == store_) return;
  for (int channel = 0; channel < 16; ++channel) {
    if (applied_[std::size_t(channel)] < 0) continue;
    fluid_synth_deactivate_tuning(synth_, channel, 1);
    fluid_synth_set_gen(synth_, channel, GEN_VIBLFOTOPITCH, 0.0f);
    applied_[std::size_t(channel)] = -1;
  }
  store_ = std::move(store);
  // The new store's errors may differ, so every tuning must be defined again; the all-ones
  // generation makes Refresh re-apply every channel.
  defined_.fill(false);
  generation_ = ~std::uint64_t{0};
  if (!store_) return;
  for (int program : program_) store_->Request(program);
  Refresh();
}

void SynthCalibration::Refresh() {
  if (!store_ || synth_ == nullptr) return;
  const auto generation = store_->Generation();
  if (generation == generation_) return;
  generation_ = generation;
  for (int channel = 0; channel < 16; ++channel) Apply(channel);
}

void SynthCalibration::WaitForPrograms(int program) {
  if (!store_) return;
  if (program >= 0) {
    store_->Wait(program);
  } else {
    // A negative program waits for the program of each channel in turn.
    for (int channel = 0; channel < 16; ++channel) store_->Wait(program_[std::size_t(channel)]);
  }
  generation_ = ~std::uint64_t{0};
  Refresh();
}

void SynthCalibration::Apply(int channel) {
  const auto c = std::size_t(channel);
  const int program = program_[c];
  // A drum kit (bank 128, the General MIDI percussion channel) keeps its own tuning.
  int fontId = 0, bank = 0, preset = 0;
  const bool drums = fluid_synth_get_program(synth_, channel, &fontId, &bank, &preset) == FLUID_OK &&
                     bank >= 128;
  // An unmeasured program or a drum kit loses any tuning and vibrato this class gave its channel.
  const auto errors = drums ? nullptr : store_->Find(program);
  if (!errors) {
    if (applied_[c] >= 0) {
      fluid_synth_deactivate_tuning(synth_, channel, 1);
      fluid_synth_set_gen(synth_, channel, GEN_VIBLFOTOPITCH, 0.0f);
      applied_[c] = -1;
    }
    return;
  }
  if (applied_[c] == program) return;
  if (!defined_[std::size_t(program)]) {
    const auto pitches = CorrectedKeyPitches(*errors);
    fluid_synth_activate_key_tuning(synth_, 0, program, "sonavel", pitches.data(), 0);
    defined_[std::size_t(program)] = true;
  }
  fluid_synth_activate_tuning(synth_, channel, 0, program, 1);
  // The fraction vibrato goes with the tuning and is set back to 0 wherever the tuning is removed.
  fluid_synth_set_gen(synth_, channel, GEN_VIBLFOTOPITCH, FractionDitherCents);
  applied_[c] = program;
}

}  // namespace sonavel
