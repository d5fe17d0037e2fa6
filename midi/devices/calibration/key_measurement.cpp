#include "midi/devices/calibration/key_measurement.h"

#include "midi/devices/calibration/synth_calibration.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace sonavel {

int ProgramErrors::ReliableCount() const {
  return int(std::count_if(Keys.begin(), Keys.end(), [](const KeyError& k) { return k.Reliable; }));
}

double EqualTemperedHz(int key) { return 440.0 * std::exp2((key - 69) / 12.0); }

namespace {

int BendMessageValue(double cents);

// Strikes key alone and renders the steady part of the note, the instrument's own LFOs held back;
// with solo >= 0 only that voice of the note is heard. voices gets the count of the note's voices.
std::vector<float> RenderKey(OfflineFluid& synth, int program, int key, const Strike& strike, int solo,
                             int* voices, double minSeconds = 0.75) {
  fluid_synth_t* s = synth.Synth();
  const double rate = synth.Rate();
  fluid_synth_system_reset(s);
  fluid_synth_bank_select(s, 0, 0);
  fluid_synth_program_change(s, 0, program);
  if (strike.Tuning != nullptr) {
    fluid_synth_activate_key_tuning(s, 0, program, "measure", strike.Tuning->data(), 0);
    fluid_synth_activate_tuning(s, 0, 0, program, 0);
  }
  // The instrument's own vibrato swings evenly around the pitch measured here: it is held back
  // by delaying its LFOs beyond the note (the longest delay, some 18 s). The calibration's fraction
  // vibrato, on the vibrato LFO, is kept when the strike plays through the correction.
  constexpr float kBeyondTheNote = 17000.0f;  // timecents added to the usual -12000
  fluid_synth_set_gen(s, 0, GEN_MODLFODELAY, kBeyondTheNote);
  if (strike.Tuning != nullptr) {
    fluid_synth_set_gen(s, 0, GEN_VIBLFOTOPITCH, FractionDitherCents);
    fluid_synth_set_gen(s, 0, GEN_VIBLFODELAY, 0.0f);
  } else {
    fluid_synth_set_gen(s, 0, GEN_VIBLFOTOPITCH, 0.0f);
    fluid_synth_set_gen(s, 0, GEN_VIBLFODELAY, kBeyondTheNote);
  }
  const int bend = BendMessageValue(strike.BendCents);
  fluid_synth_pitch_bend(s, 0, strike.Tuning != nullptr ? ExactFluidBend(bend) : bend);
  fluid_synth_noteon(s, 0, key, MeasureVelocity);
  // The voices of this note: the list also holds voices of earlier notes not yet freed, and every
  // voice of one note-on carries the same identifier, the newest.
  fluid_voice_t* list[64] = {};
  fluid_synth_get_voicelist(s, list, 64, -1);
  unsigned int newest = 0;
  for (fluid_voice_t* v : list)
    if (v != nullptr) newest = std::max(newest, fluid_voice_get_id(v));
  int count = 0;
  for (fluid_voice_t* v : list) {
    if (v == nullptr) break;
    if (fluid_voice_get_id(v) != newest) continue;
    if (solo >= 0 && count != solo) {
      fluid_voice_gen_set(v, GEN_ATTENUATION, 1440.0f);  // 144 dB: silent
      fluid_voice_update_param(v, GEN_ATTENUATION);
    }
    ++count;
  }
  if (voices) *voices = count;
  // Skip the attack; analyse three quarters of a second, longer for the lowest keys.
  const double seconds = std::max(minSeconds, 14.0 / EqualTemperedHz(key));
  const auto skip = std::size_t(0.35 * rate);
  std::vector<float> audio;
  audio.reserve(skip + std::size_t(seconds * rate));
  synth.RenderMono(skip + std::size_t(seconds * rate), audio);
  fluid_synth_all_sounds_off(s, -1);
  audio.erase(audio.begin(), audio.begin() + std::ptrdiff_t(skip));
  return audio;
}

int BendMessageValue(double cents) { return std::clamp(int(std::lround(cents * 40.96)) + 8192, 0, 16383); }

double SentBendCents(double cents) { return double(BendMessageValue(cents) - 8192) * 200.0 / 8192.0; }

PitchEstimate Estimate(const std::vector<float>& audio, double rate, double expected) {
  PitchSearch search;
  search.MinHz = expected / std::sqrt(2.0);
  search.MaxHz = std::min(expected * std::sqrt(2.0), 0.45 * rate);
  return EstimateFundamental(audio, rate, search);
}

double Energy(const std::vector<float>& audio) {
  double sum = 0.0;
  for (float v : audio) sum += double(v) * v;
  return sum;
}

// Layers of one note detuned further apart than this are an effect (a honky-tonk piano), not a
// tuning error: such a key is left alone.
constexpr double kMaxLayerSpreadCents = 12.0;
constexpr int kMaxLayers = 8;

// A tone whose pitch wobbles slowly within the note (a celeste rank, the chorus of a recorded
// ensemble) has no steady pitch, but it may have a steady mean: the first partial over three
// seconds, kept only when each third of them agrees with the others within kMaxMeanSpreadCents.
constexpr double kMaxMeanSpreadCents = 1.5;

std::optional<double> SlowMean(OfflineFluid& synth, int program, int key, const Strike& strike,
                               double expected) {
  const double rate = synth.Rate();
  const auto audio = RenderKey(synth, program, key, strike, -1, nullptr, 3.0);
  const double reach = std::exp2(60.0 / 1200.0);
  const double lo = expected / reach;
  const double hi = std::min(expected * reach, 0.45 * rate);
  const std::span<const float> all(audio);
  const std::size_t third = all.size() / 3;
  double lowest = 1e9, highest = -1e9;
  for (int part = 0; part < 3; ++part) {
    const auto peak = PeakNear(all.subspan(std::size_t(part) * third, third), rate, lo, hi);
    if (!(peak.Hz > 0.0)) return std::nullopt;
    const double cents = CentsBetween(expected, peak.Hz);
    lowest = std::min(lowest, cents);
    highest = std::max(highest, cents);
  }
  if (highest - lowest > kMaxMeanSpreadCents) return std::nullopt;
  const auto whole = PeakNear(all, rate, lo, hi);
  if (!(whole.Hz > 0.0)) return std::nullopt;
  return CentsBetween(expected, whole.Hz);
}

}  // namespace

std::optional<double> SoundedCents(OfflineFluid& synth, int program, int key, const Strike& strike) {
  if (synth.Synth() == nullptr || !synth.Ok() || key < 0 || key > 127) return std::nullopt;
  const double rate = synth.Rate();
  const double expected = EqualTemperedHz(key) * std::exp2(SentBendCents(strike.BendCents) / 1200.0);
  int voices = 0;
  const auto estimate = Estimate(RenderKey(synth, program, key, strike, -1, &voices), rate, expected);
  if (estimate.Reliable()) return CentsBetween(expected, estimate.Hz);
  if (estimate.Verdict != PitchVerdict::Unsteady) return std::nullopt;
  if (voices < 2 || voices > kMaxLayers) return SlowMean(synth, program, key, strike, expected);
  // Layers slightly detuned from each other beat together: each is measured alone, and the note
  // sounds at their mean weighted by loudness.
  double weighted = 0.0, weights = 0.0, lowest = 1e9, highest = -1e9;
  for (int solo = 0; solo < voices; ++solo) {
    const auto audio = RenderKey(synth, program, key, strike, solo, nullptr);
    const auto layer = Estimate(audio, rate, expected);
    if (layer.Verdict == PitchVerdict::Silent) continue;
    if (!layer.Reliable()) return SlowMean(synth, program, key, strike, expected);
    const double layerCents = CentsBetween(expected, layer.Hz);
    const double energy = Energy(audio);
    weighted += energy * layerCents;
    weights += energy;
    lowest = std::min(lowest, layerCents);
    highest = std::max(highest, layerCents);
  }
  if (!(weights > 0.0) || highest - lowest > kMaxLayerSpreadCents) return std::nullopt;
  return weighted / weights;
}

KeyError MeasureKey(OfflineFluid& synth, int program, int key) {
  const auto cents = SoundedCents(synth, program, key);
  if (!cents || std::abs(*cents) > MaxCorrectableCents) return {};
  return {true, *cents};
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
