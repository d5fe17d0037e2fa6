#include "midi/devices/fluidsynth/calibration/key_measurement.h"

#include "midi/devices/fluidsynth/calibration/mean_pitch.h"
#include "midi/devices/fluidsynth/calibration/synth_calibration.h"
#include "midi/devices/fluidsynth/calibration/voice_layers.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace sonavel {

double EqualTemperedHz(int key) { return 440.0 * std::exp2((key - 69) / 12.0); }

namespace {

int BendMessageValue(double cents) { return std::clamp(int(std::lround(cents * 40.96)) + 8192, 0, 16383); }

double SentBendCents(double cents) { return double(BendMessageValue(cents) - 8192) * 200.0 / 8192.0; }

// A layer is taken over five seconds of its sustain, after half a second of attack: long enough to
// average out a slow wobble of the recording.
constexpr double kMeanSkipSeconds = 0.5;
constexpr double kMeanSeconds = 5.0;
// The first look at a layer, and how closely its two halves must agree for it to be steady.
constexpr double kQuickSeconds = 2.0;
constexpr double kSteadyCents = 0.02;
// Root-mean-square level under which a layer is taken for silence (some -80 dB).
constexpr double kSilenceRms = 1e-4;
// A layer that dies away (a struck or plucked string, a bar, a bell) is heard over its first second
// after the attack, where the ear takes its pitch; its tail, whose upper partials have gone and
// whose fundamental drifts as it fades, is not what is heard of it. It is measured there, as what
// plays it is judged.
constexpr double kDecayingSkipSeconds = 0.1;
constexpr double kDecayingSeconds = 1.0;
// Dying away: the last quarter second of the first look below half the level of its first (6 dB
// down in under two seconds; a sustained layer, vibrato and all, stays level).
constexpr double kDecayingLevel = 0.5;

struct NoteLayers {
  int Count = 0;
  std::array<std::uint32_t, 64> Signatures{};
};

// The loudest level of the blocks of five milliseconds of audio from first on.
double LoudestBlock(const std::vector<float>& audio, std::size_t first, double rate) {
  const auto block = std::max<std::size_t>(1, std::size_t(0.005 * rate));
  double loudest = 0.0;
  for (std::size_t b = first; b + block <= audio.size(); b += block) {
    double sum = 0.0;
    for (std::size_t i = b; i < b + block; ++i) sum += double(audio[i]) * audio[i];
    loudest = std::max(loudest, sum / double(block));
  }
  return std::sqrt(loudest);
}

// Strikes key alone and renders seconds of the note after skip, the instrument's own LFOs held back;
// with solo >= 0 only that voice of the note is heard. layers, when given, gets the note's voices.
// untilFaded stops the rendering, in quarter seconds, once the note has died down a hundredfold
// from its loudest (what FindSoundingPart keeps of it is then all there).
std::vector<float> RenderKey(OfflineFluid& synth, int program, int key, const Strike& strike, int solo,
                             NoteLayers* layers, double skipSeconds, double seconds, bool untilFaded = false) {
  fluid_synth_t* s = synth.Synth();
  const double rate = synth.Rate();
  // Channel 0 as new: nothing sounding, its controllers at rest; the bend and the generators used
  // here are set below. Not the whole synthesizer: a reset would let go of the program's samples,
  // which a synthesizer loading on demand then reads again for every strike.
  fluid_synth_all_sounds_off(s, 0);
  fluid_synth_cc(s, 0, 121, 0);
  fluid_synth_bank_select(s, 0, 0);
  fluid_synth_program_change(s, 0, program);
  // The instrument's own vibrato swings evenly around the mean pitch measured here: it is held back
  // by delaying its LFOs beyond the note (the longest delay, some 18 s). A raw strike is then exact:
  // every pitch offset a soundfont can give is a whole number of cents, which FluidSynth's
  // truncation keeps. A strike through the correction plays as a corrected channel does: with the
  // fraction vibrato on the vibrato LFO, every voice given its half cent back and its layer's own.
  constexpr float kBeyondTheNote = 17000.0f;  // timecents added to the usual -12000
  fluid_synth_set_gen(s, 0, GEN_MODLFODELAY, kBeyondTheNote);
  if (strike.Correction != nullptr) {
    fluid_synth_set_gen(s, 0, GEN_VIBLFOTOPITCH, FractionDitherCents);
    fluid_synth_set_gen(s, 0, GEN_VIBLFODELAY, 0.0f);
  } else {
    fluid_synth_set_gen(s, 0, GEN_VIBLFOTOPITCH, 0.0f);
    fluid_synth_set_gen(s, 0, GEN_VIBLFODELAY, kBeyondTheNote);
  }
  const int bend = BendMessageValue(strike.BendCents);
  fluid_synth_pitch_bend(s, 0, strike.Correction != nullptr ? ExactFluidBend(bend) : bend);
  // Every strike starts on a block of the synthesizer: what is measured of a key does not depend on
  // what was measured before it.
  synth.AlignToBlock();
  fluid_synth_noteon(s, 0, key, MeasureVelocity);
  fluid_voice_t* voices[64];
  const int count = NewNoteVoices(s, 0, key, voices, 64);
  if (layers) {
    layers->Count = count;
    for (int i = 0; i < count; ++i) layers->Signatures[std::size_t(i)] = VoiceSignature(voices[i]);
  }
  if (strike.Correction != nullptr) RetuneNewVoices(s, 0, key, *strike.Correction, FractionDitherCents);
  for (int i = 0; i < count && solo >= 0; ++i) {
    if (i == solo) continue;
    // Silent (144 dB down), and its volume envelope over within a few milliseconds, so that the
    // synthesizer frees the voice instead of computing it unheard for the whole strike.
    fluid_voice_gen_set(voices[i], GEN_ATTENUATION, 1440.0f);
    fluid_voice_update_param(voices[i], GEN_ATTENUATION);
    fluid_voice_gen_set(voices[i], GEN_VOLENVSUSTAIN, 1440.0f);
    fluid_voice_update_param(voices[i], GEN_VOLENVSUSTAIN);
    for (const int stage : {GEN_VOLENVDELAY, GEN_VOLENVATTACK, GEN_VOLENVHOLD, GEN_VOLENVDECAY}) {
      fluid_voice_gen_set(voices[i], stage, -12000.0f);  // the shortest: about a millisecond
      fluid_voice_update_param(voices[i], stage);
    }
  }
  CommitVoiceChanges(s);
  if (count == 0 || (solo >= count)) {
    // Nothing sounds: nothing to render.
    fluid_synth_all_sounds_off(s, -1);
    return {};
  }
  const auto skip = std::size_t(skipSeconds * rate);
  const std::size_t total = skip + std::size_t(seconds * rate);
  std::vector<float> audio;
  audio.reserve(total);
  if (untilFaded) {
    const auto slice = std::size_t(0.25 * rate);
    double loudest = 0.0;
    while (audio.size() < total) {
      const std::size_t start = audio.size();
      synth.RenderMono(std::min(slice, total - start), audio);
      const double level = LoudestBlock(audio, start, rate);
      loudest = std::max(loudest, level);
      if (level < loudest / 100.0 || loudest < 1e-5) break;
    }
  } else {
    synth.RenderMono(total, audio);
  }
  fluid_synth_all_sounds_off(s, -1);
  if (audio.size() < skip) return {};
  audio.erase(audio.begin(), audio.begin() + std::ptrdiff_t(skip));
  return audio;
}

double Energy(const std::vector<float>& audio) {
  double sum = 0.0;
  for (float v : audio) sum += double(v) * v;
  return sum;
}

// Whether the first look at a layer (two seconds from half a second in) shows it dying away.
bool DiesAway(std::span<const float> look, double rate) {
  const auto quarter = std::size_t(0.25 * rate);
  if (look.size() < 4 * quarter) return false;
  const auto level = [&](std::size_t first) {
    double sum = 0.0;
    for (std::size_t i = first; i < first + quarter; ++i) sum += double(look[i]) * look[i];
    return std::sqrt(sum / double(quarter));
  };
  const auto end = std::min(look.size(), std::size_t(kQuickSeconds * rate));
  return level(end - quarter) < kDecayingLevel * level(0);
}

// The three semitones on either side of a frequency, where a key's pitch is looked for and what
// lies around it: decimated once for all those searches.
NarrowBand AroundPitch(std::span<const float> all, double rate, double centre) {
  return NarrowBand(all, rate, centre * std::exp2(-300.0 / 1200.0), centre * std::exp2(300.0 / 1200.0));
}

// The strongest component within MaxCorrectableCents of centre, if it stands out of what lies
// around it (a tone, not noise).
std::optional<SpectralPeak> StandingComponent(const NarrowBand& near, double rate, double centre) {
  const double reach = std::exp2(MaxCorrectableCents / 1200.0);
  if (centre * reach >= 0.45 * rate) return std::nullopt;
  const auto peak = near.Peak(centre / reach, centre * reach);
  if (!(peak.Hz > 0.0) || !(peak.Amplitude > 0.0)) return std::nullopt;
  // What lies around: the strongest component between 1.5 and 3 semitones on either side.
  double around = 0.0;
  for (const double side : {-1.0, 1.0}) {
    const double a = centre * std::exp2(side * 150.0 / 1200.0);
    const double b = centre * std::exp2(side * 300.0 / 1200.0);
    if (std::max(a, b) >= 0.45 * rate) continue;
    around = std::max(around, near.Peak(std::min(a, b), std::max(a, b)).Amplitude);
  }
  if (peak.Amplitude < 4.0 * around) return std::nullopt;
  return peak;
}

// The pitch that audio sounds for a key expected at expected Hz, in cents from it: its fundamental
// where it stands out (searched in near, the signal around expected); else the first partial of a
// stiff string whose partials it has (a piano's lowest strings); else, for a sample that sounds an
// octave or two above its key (guitar harmonics), that component, an exact octave off, when nothing
// below it comes near (a bell's partials do). Nothing, with why, otherwise, or when the result is
// not within the correctable range (a pitch further away, at the edge of the search).
std::optional<double> MeanComponentCents(std::span<const float> all, const NarrowBand& near, double rate,
                                         double expected, KeyRefusal* refusal, bool* singleLine = nullptr) {
  std::optional<double> hz;
  if (singleLine) *singleLine = false;
  if (const auto fundamental = StandingComponent(near, rate, expected)) {
    // What the ear hears: the mean pitch of the fundamental (a vibrato's centre, the mean of two
    // reeds or of a section's players), not its strongest line, which may be a sideband or one
    // player; the line itself where it is the whole note.
    const auto mean = MeasureMeanPitch(all, rate, expected, MaxCorrectableCents);
    hz = mean.Found() ? mean.PitchHz() : fundamental->Hz;
    if (singleLine) *singleLine = mean.SingleLine;
  }
  if (!hz) hz = StretchedFundamental(all, rate, expected);
  for (const int octave : {2, 4}) {
    if (hz) break;
    const auto up = StandingComponent(AroundPitch(all, rate, octave * expected), rate, octave * expected);
    if (!up) continue;
    const double below = PeakNear(all, rate, expected * std::exp2(-150.0 / 1200.0), up->Hz * std::exp2(-150.0 / 1200.0)).Amplitude;
    if (up->Amplitude >= 4.0 * below) hz = up->Hz / octave;
  }
  if (!hz) {
    *refusal = KeyRefusal::NoPitch;
    return std::nullopt;
  }
  const double cents = CentsBetween(expected, *hz);
  if (std::abs(cents) > MaxCorrectableCents - 1.0) {
    *refusal = KeyRefusal::TooFar;
    return std::nullopt;
  }
  return cents;
}

std::optional<double> MeanComponentCents(std::span<const float> all, double rate, double expected,
                                         KeyRefusal* refusal) {
  return MeanComponentCents(all, AroundPitch(all, rate, expected), rate, expected, refusal);
}

// Whether both halves of the signal around expected sound the pitch found over the whole within
// kSteadyCents.
bool Steady(const NarrowBand& near, double rate, double expected, double cents) {
  const double hz = expected * std::exp2(cents / 1200.0);
  const double reach = std::exp2(20.0 / 1200.0);
  for (int part = 0; part < 2; ++part) {
    const auto peak = near.Peak(hz / reach, std::min(hz * reach, 0.45 * rate), 0.5 * part, 0.5 * (part + 1));
    if (!(peak.Hz > 0.0) || std::abs(CentsBetween(hz, peak.Hz)) > kSteadyCents) return false;
  }
  return true;
}

// What a note (solo -1) or one of its layers sounds from just after its attack until it has died
// away, at most seconds of it; empty when it sounds nothing long enough to be measured.
std::vector<float> FadingPart(OfflineFluid& synth, int program, int key, int solo, double seconds,
                              const Strike& strike = {}) {
  const auto audio = RenderKey(synth, program, key, strike, solo, nullptr, 0.0, kMeanSkipSeconds + seconds, true);
  const auto part = FindSoundingPart(audio, synth.Rate(), seconds);
  return {audio.begin() + std::ptrdiff_t(part.Begin), audio.begin() + std::ptrdiff_t(part.End)};
}

// Layers detuned further apart than this are an effect (a honky-tonk piano), not a tuning error:
// they are shifted together.
constexpr double kMaxLayerSpreadCents = 12.0;
// Layers closer than this sound as one note: they are corrected together; further apart, each is
// corrected alone so that they stop beating against each other.
constexpr double kTogetherCents = 3.0;
// Layers this close sound the same pitch (a stereo pair of one sample): nothing to share out.
constexpr double kSameCents = 0.01;

}  // namespace

std::optional<double> SoundedCents(OfflineFluid& synth, int program, int key, const Strike& strike) {
  if (synth.Synth() == nullptr || !synth.Ok() || key < 0 || key > 127) return std::nullopt;
  const double expected = EqualTemperedHz(key) * std::exp2(SentBendCents(strike.BendCents) / 1200.0);
  const auto audio = RenderKey(synth, program, key, strike, -1, nullptr, kMeanSkipSeconds, kMeanSeconds);
  KeyRefusal refusal = KeyRefusal::None;
  // As MeasureKey takes it: a note gone within the first look by what it sounds after its attack
  // (below), one dying away over its first second.
  const auto look = std::span<const float>(audio).first(std::min(audio.size(), std::size_t(kQuickSeconds * synth.Rate())));
  const bool faded = std::sqrt(Energy({look.begin(), look.end()}) / double(std::max<std::size_t>(look.size(), 1))) < kSilenceRms;
  if (!faded && DiesAway(audio, synth.Rate())) {
    const auto first = RenderKey(synth, program, key, strike, -1, nullptr, kDecayingSkipSeconds, kDecayingSeconds);
    if (const auto cents = MeanComponentCents(first, synth.Rate(), expected, &refusal)) return cents;
  }
  if (const auto cents = MeanComponentCents(audio, synth.Rate(), expected, &refusal)) return cents;
  // A note that dies away sooner: what it sounds after its attack.
  const auto sounding = FadingPart(synth, program, key, -1, kMeanSeconds, strike);
  if (sounding.empty()) return std::nullopt;
  return MeanComponentCents(sounding, synth.Rate(), expected, &refusal);
}

KeyError MeasureKey(OfflineFluid& synth, int program, int key) {
  KeyError result;
  if (synth.Synth() == nullptr || !synth.Ok() || key < 0 || key > 127) return result;
  const double rate = synth.Rate();
  const double expected = EqualTemperedHz(key);
  // Every layer is taken at the mean of its fundamental over five seconds of sustain: a steady
  // layer gives its pitch, a wobbling one (a celeste rank, a recorded ensemble, a vibrato of the
  // sample) its mean, an inharmonic one (a piano, a tonewheel organ) its first partial.
  const double seconds = std::max(kMeanSeconds, 14.0 / expected);
  // A steady layer shows its pitch in two seconds already; only the others are heard for five.
  const double quick = std::max(kQuickSeconds, 14.0 / expected);
  NoteLayers layers;
  const auto first = RenderKey(synth, program, key, {}, 0, &layers, kMeanSkipSeconds, quick);
  if (layers.Count == 0) {
    result.Refusal = KeyRefusal::Silent;
    return result;
  }
  if (layers.Count > MaxLayers) {
    result.Refusal = KeyRefusal::TooManyLayers;
    return result;
  }
  result.LayerCount = std::uint8_t(layers.Count);
  result.Refusal = KeyRefusal::None;
  double weighted = 0.0, weights = 0.0, lowest = 1e9, highest = -1e9;
  int silent = 0;
  bool allSteady = true;  // every layer showed one steady pitch in the first look
  bool anyDecaying = false;
  for (int solo = 0; solo < layers.Count; ++solo) {
    LayerError& layer = result.Layers[std::size_t(solo)];
    layer.Signature = layers.Signatures[std::size_t(solo)];
    auto audio = solo == 0 ? first : RenderKey(synth, program, key, {}, solo, nullptr, kMeanSkipSeconds, quick);
    double energy = Energy(audio);
    const bool faded = std::sqrt(energy / double(std::max<std::size_t>(audio.size(), 1))) < kSilenceRms;
    KeyRefusal refusal = KeyRefusal::None;
    std::optional<double> cents;
    if (!faded && DiesAway(audio, rate)) {
      allSteady = false;
      anyDecaying = true;
      const auto firstSecond = RenderKey(synth, program, key, {}, solo, nullptr, kDecayingSkipSeconds, kDecayingSeconds);
      cents = MeanComponentCents(firstSecond, rate, expected, &refusal);
    } else if (!faded) {
      bool steady = false;
      {
        const NarrowBand near = AroundPitch(audio, rate, expected);
        bool single = false;
        cents = MeanComponentCents(audio, near, rate, expected, &refusal, &single);
        steady = cents && single && Steady(near, rate, expected, *cents);
      }
      if (!steady) {
        allSteady = false;
        // Not plainly steady: the mean over the whole five seconds.
        audio = RenderKey(synth, program, key, {}, solo, nullptr, kMeanSkipSeconds, seconds);
        energy = Energy(audio) * quick / seconds;
        refusal = KeyRefusal::None;
        cents = MeanComponentCents(audio, rate, expected, &refusal);
      }
    }
    if (!cents) {
      allSteady = false;
      // A note that dies away before its sustain is reached, or whose sustain is only the tail of
      // its fading (a piano's treble, a marimba, a pizzicato): what it sounds from its attack on.
      const auto sounding = FadingPart(synth, program, key, solo, seconds);
      if (!sounding.empty()) {
        KeyRefusal fadingRefusal = KeyRefusal::None;
        cents = MeanComponentCents(sounding, rate, expected, &fadingRefusal);
        energy = Energy(sounding);
        if (faded) refusal = fadingRefusal;
      } else if (faded) {
        ++silent;
        continue;
      }
    }
    if (!cents) {
      if (result.Refusal == KeyRefusal::None) result.Refusal = refusal;
      continue;
    }
    layer.Reliable = true;
    layer.Cents = float(*cents);
    weighted += energy * *cents;
    weights += energy;
    lowest = std::min(lowest, *cents);
    highest = std::max(highest, *cents);
  }
  if (silent == layers.Count) {
    result.Refusal = KeyRefusal::Silent;
    return result;
  }
  if (!(weights > 0.0)) return result;
  result.Reliable = true;
  result.Cents = weighted / weights;
  const double spread = highest - lowest;
  const bool asOne = spread <= kTogetherCents && !allSteady;
  if (layers.Count > 1 && spread > kSameCents && (asOne || spread > kMaxLayerSpreadCents)) {
    // Layers that sound as one (the two microphones of a piano, whose strings beat a little
    // differently in each) or that are detuned on purpose (a honky-tonk piano) move together, by
    // what the whole note sounds: its strongest component is then exact and their spread kept.
    // Close layers each of one steady pitch (two ranks of an organ) are each made exact instead:
    // the note then stops beating against itself.
    auto whole = RenderKey(synth, program, key, {}, -1, nullptr, anyDecaying ? kDecayingSkipSeconds : kMeanSkipSeconds,
                           anyDecaying ? kDecayingSeconds : quick);
    KeyRefusal quickRefusal = KeyRefusal::None;
    bool steady = anyDecaying;
    if (!anyDecaying) {
      const NarrowBand near = AroundPitch(whole, rate, expected);
      bool single = false;
      const auto quickCents = MeanComponentCents(whole, near, rate, expected, &quickRefusal, &single);
      steady = quickCents && single && Steady(near, rate, expected, *quickCents);
    }
    if (!steady)
      whole = RenderKey(synth, program, key, {}, -1, nullptr, kMeanSkipSeconds, seconds);
    KeyRefusal ignored = KeyRefusal::None;
    auto cents = MeanComponentCents(whole, rate, expected, &ignored);
    if (!cents) {
      const auto sounding = FadingPart(synth, program, key, -1, seconds);
      if (!sounding.empty()) cents = MeanComponentCents(sounding, rate, expected, &ignored);
    }
    if (cents) {
      result.Cents = *cents;
      result.Detuned = spread > kMaxLayerSpreadCents;
      for (int i = 0; i < layers.Count; ++i) {
        auto& layer = result.Layers[std::size_t(i)];
        if (layer.Reliable) layer.Cents = float(*cents);
      }
    }
  }
  return result;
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
