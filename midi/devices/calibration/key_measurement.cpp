#include "midi/devices/calibration/key_measurement.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace sonavel {

int ProgramErrors::ReliableCount() const {
  return int(std::count_if(Keys.begin(), Keys.end(), [](const KeyError& k) { return k.Reliable; }));
}

double EqualTemperedHz(int key) { return 440.0 * std::exp2((key - 69) / 12.0); }

KeyError MeasureKey(OfflineFluid& synth, int program, int key) {
  fluid_synth_t* s = synth.Synth();
  if (s == nullptr || !synth.Ok() || key < 0 || key > 127) return {};
  const double rate = synth.Rate();
  const double expected = EqualTemperedHz(key);
  fluid_synth_system_reset(s);
  fluid_synth_bank_select(s, 0, 0);
  fluid_synth_program_change(s, 0, program);
  fluid_synth_noteon(s, 0, key, MeasureVelocity);
  // The voices just started: still their vibrato and modulation LFO.
  fluid_voice_t* voices[64] = {};
  fluid_synth_get_voicelist(s, voices, 64, -1);
  for (fluid_voice_t* v : voices) {
    if (v == nullptr) break;
    fluid_voice_gen_set(v, GEN_VIBLFOTOPITCH, 0.0f);
    fluid_voice_gen_set(v, GEN_MODLFOTOPITCH, 0.0f);
    fluid_voice_update_param(v, GEN_VIBLFOTOPITCH);
    fluid_voice_update_param(v, GEN_MODLFOTOPITCH);
  }
  // Skip the attack; analyse three quarters of a second, longer for the lowest keys.
  const double seconds = std::max(0.75, 14.0 / expected);
  const auto skip = std::size_t(0.35 * rate);
  const auto length = std::size_t(seconds * rate);
  std::vector<float> audio;
  audio.reserve(skip + length);
  synth.RenderMono(skip + length, audio);
  fluid_synth_all_sounds_off(s, -1);

  PitchSearch search;
  search.MinHz = expected / std::sqrt(2.0);
  search.MaxHz = std::min(expected * std::sqrt(2.0), 0.45 * rate);
  const auto estimate = EstimateFundamental(std::span<const float>(audio).subspan(skip), rate, search);
  if (!estimate.Reliable()) return {};
  const double cents = CentsBetween(expected, estimate.Hz);
  if (std::abs(cents) > MaxCorrectableCents) return {};
  return {true, cents};
}

ProgramErrors MeasureProgram(OfflineFluid& synth, int program, int first, int last,
                             const std::function<bool()>& cancelled) {
  ProgramErrors errors;
  for (int key = std::max(first, 0); key <= std::min(last, 127); ++key) {
    if (cancelled && cancelled()) break;
    errors.Keys[std::size_t(key)] = MeasureKey(synth, program, key);
  }
  return errors;
}

}  // namespace sonavel
