#include "midi/devices/fluidsynth/calibration/zone_layers.h"

#include <cmath>

#include "midi/devices/fluidsynth/calibration/key_measurement.h"
#include "midi/devices/fluidsynth/calibration/voice_layers.h"

namespace sonavel {
namespace {

bool Plays(fluid_voice_t* voice, const SampleZone& zone) {
  const auto is = [voice](int gen, int value) { return std::abs(fluid_voice_gen_get(voice, gen) - float(value)) < 0.01f; };
  if (!(is(GEN_COARSETUNE, zone.CoarseTune) && is(GEN_FINETUNE, zone.FineTune) && is(GEN_SCALETUNE, zone.ScaleTuning) &&
        is(GEN_PAN, zone.Pan) && is(GEN_OVERRIDEROOTKEY, zone.RootOverride)))
    return false;
  int differing = 0;
  for (const auto& [gen, value] : zone.Generators) differing += is(gen, value) ? 0 : 1;
  return differing == 0;
}

}  // namespace

std::vector<int> MatchVoicesToZones(fluid_voice_t* const* voices, int count, const std::vector<SampleZone>& zones) {
  std::vector<int> result(std::size_t(count), -1);
  std::vector<bool> taken(zones.size(), false);
  // Voices are listed in the synthesizer's slot order, which for a note struck alone is the order
  // they were started in.
  for (int v = 0; v < count; ++v) {
    for (std::size_t z = 0; z < zones.size(); ++z) {
      if (taken[z] || !Plays(voices[v], zones[z])) continue;
      taken[z] = true;
      result[std::size_t(v)] = int(z);
      break;
    }
  }
  return result;
}

std::vector<LayerZone> ZonesOfKey(OfflineFluid& synth, const SampleZones& zones, int program, int key,
                                  bool* complete) {
  std::vector<LayerZone> result;
  if (complete) *complete = false;
  fluid_synth_t* s = synth.Synth();
  if (s == nullptr || !synth.Ok() || key < 0 || key > 127) return result;
  fluid_synth_all_sounds_off(s, 0);
  fluid_synth_bank_select(s, 0, 0);
  fluid_synth_program_change(s, 0, program);
  // The zones of the preset the channel really plays (FluidSynth falls back on another bank).
  int font = 0, bank = 0, preset = 0;
  if (fluid_synth_get_program(s, 0, &font, &bank, &preset) != FLUID_OK) return result;
  const auto expected = zones.At(bank, preset, key, MeasureVelocity);
  fluid_synth_noteon(s, 0, key, MeasureVelocity);
  constexpr int kMostVoices = 64;
  fluid_voice_t* voices[kMostVoices];
  const int count = NewNoteVoices(s, 0, key, voices, kMostVoices);
  const auto matched = MatchVoicesToZones(voices, count, expected);
  for (int v = 0; v < count; ++v)
    if (matched[std::size_t(v)] >= 0) result.push_back({VoiceSignature(voices[v]), expected[std::size_t(matched[std::size_t(v)])]});
  if (complete) *complete = count > 0 && result.size() == std::size_t(count);
  fluid_synth_all_sounds_off(s, -1);
  std::vector<float> left, right;
  // The silenced voices are let go of within a block.
  synth.Render(64, left, right);
  return result;
}

}  // namespace sonavel
