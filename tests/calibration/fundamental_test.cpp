// The fundamental estimator on synthetic tones whose pitch is known exactly.
#include "midi/devices/fluidsynth/calibration/fundamental.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <span>
#include <utility>
#include <vector>

namespace sonavel {
namespace {

constexpr double kRate = 44100.0;

struct Tone {
  double Hz;
  std::vector<double> Partials;  // amplitude of partial 1, 2, ...
  double DecayPerSecond = 0.0;   // exponential decay rate
  double Stretch = 0.0;          // partial h sits at h·Hz·(1 + Stretch·(h² − 1))
  double VibratoCents = 0.0;     // peak deviation of a 5.5 Hz vibrato
  double Noise = 0.0;            // white noise amplitude
  // A stiff string's partials: partial h at h·Hz·sqrt((1 + B·h²) / (1 + B)), Hz being the first.
  double StiffnessB = 0.0;
  double SilenceBefore = 0.0;    // seconds of silence before the tone starts
  std::vector<double> PartialCents{};  // how far each partial strays from its place
};

std::vector<float> Render(const Tone& tone, double seconds = 0.75) {
  std::vector<float> out(std::size_t(seconds * kRate));
  std::mt19937 random(7);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  std::vector<double> phase(tone.Partials.size(), 0.3);
  const auto start = std::size_t(tone.SilenceBefore * kRate);
  for (std::size_t i = start; i < out.size(); ++i) {
    const double t = double(i - start) / kRate;
    const double bend = std::exp2(tone.VibratoCents * std::sin(2 * std::numbers::pi * 5.5 * t) / 1200);
    double v = 0.0;
    for (std::size_t h = 0; h < tone.Partials.size(); ++h) {
      const double n = double(h + 1);
      const double stiff = std::sqrt((1.0 + tone.StiffnessB * n * n) / (1.0 + tone.StiffnessB));
      const double stray = h < tone.PartialCents.size() ? std::exp2(tone.PartialCents[h] / 1200) : 1.0;
      const double f = n * tone.Hz * (1.0 + tone.Stretch * (n * n - 1.0)) * stiff * stray * bend;
      phase[h] += 2 * std::numbers::pi * f / kRate;
      v += tone.Partials[h] * std::sin(phase[h]);
    }
    out[i] = float(0.2 * v * std::exp(-tone.DecayPerSecond * t) + tone.Noise * noise(random));
  }
  return out;
}

TEST(Fundamental, SteadyTonesAreMeasuredToAHundredthOfACent) {
  const std::vector<Tone> tones = {
      {261.6255653, {1.0}},                             // a sine
      {440.0, {1.0, 0.5, 0.3, 0.2, 0.1}},               // a rich harmonic tone
      {329.6275569 * std::exp2(-21.506 / 1200), {0.6, 1.0, 0.8, 0.4}},  // E-1, weaker first partial
      {98.0, {1.0, 0.7, 0.5, 0.4, 0.3, 0.2, 0.1}, 1.5},  // decaying, low
      {1760.0, {1.0, 0.2}, 3.0},                         // high and fast decaying
      {55.0, {1.0, 0.9, 0.8, 0.6}},                       // bass
      {440.0, {1.0, 0.5, 0.3}, 0.0, 0.0, 0.0, 0.01},     // a little noise
  };
  for (const auto& tone : tones) {
    const auto audio = Render(tone);
    PitchSearch search;
    search.MinHz = tone.Hz / std::sqrt(2.0);
    search.MaxHz = tone.Hz * std::sqrt(2.0);
    const auto estimate = EstimateFundamental(audio, kRate, search);
    ASSERT_TRUE(estimate.Reliable()) << tone.Hz << " Hz: " << VerdictName(estimate.Verdict);
    EXPECT_NEAR(CentsBetween(tone.Hz, estimate.Hz), 0.0, 0.01) << tone.Hz << " Hz";
  }
}

// The fast search of a narrow band finds what the full search finds, on long signals with strong
// harmonics (which must not fold back into the band) and noise, low to high, one to five seconds.
TEST(Fundamental, NarrowBandSearchAgreesWithTheFullSearch) {
  const struct {
    Tone T;
    double Seconds;
  } cases[] = {
      {{261.6255653 * std::exp2(3.7 / 1200), {1.0, 0.5, 0.3, 0.2}}, 5.0},
      {{98.0 * std::exp2(-11.2 / 1200), {0.4, 1.0, 0.9, 0.7, 0.5}, 0.8}, 5.0},  // weak first partial, decaying
      {{1046.5 * std::exp2(0.35 / 1200), {1.0, 0.3}, 0.0, 0.0, 0.0, 0.02}, 2.0},
      {{41.2, {1.0, 1.0, 1.0}}, 5.0},
      {{440.0, {1.0, 0.5}}, 1.0},
  };
  for (const auto& c : cases) {
    const auto audio = Render(c.T, c.Seconds);
    const double lo = c.T.Hz * std::exp2(-60.0 / 1200), hi = c.T.Hz * std::exp2(60.0 / 1200);
    const auto narrow = PeakInNarrowBand(audio, kRate, lo, hi);
    const auto full = PeakNear(audio, kRate, lo, hi);
    EXPECT_NEAR(CentsBetween(c.T.Hz, narrow.Hz), 0.0, 0.005) << c.T.Hz << " Hz";
    EXPECT_NEAR(CentsBetween(full.Hz, narrow.Hz), 0.0, 0.002) << c.T.Hz << " Hz";
    EXPECT_NEAR(narrow.Amplitude / full.Amplitude, 1.0, 0.03) << c.T.Hz << " Hz";
    // The same searches in a band decimated once for the three semitones around: the whole signal
    // and each half.
    const NarrowBand around(audio, kRate, c.T.Hz * std::exp2(-300.0 / 1200), c.T.Hz * std::exp2(300.0 / 1200));
    const auto shared = around.Peak(lo, hi);
    EXPECT_NEAR(CentsBetween(narrow.Hz, shared.Hz), 0.0, 0.002) << c.T.Hz << " Hz";
    EXPECT_NEAR(shared.Amplitude / narrow.Amplitude, 1.0, 0.01) << c.T.Hz << " Hz";
    const std::span<const float> all(audio);
    for (int half = 0; half < 2; ++half) {
      const auto alone = PeakInNarrowBand(all.subspan(std::size_t(half) * (all.size() / 2), all.size() / 2), kRate, lo, hi);
      EXPECT_NEAR(CentsBetween(alone.Hz, around.Peak(lo, hi, 0.5 * half, 0.5 * (half + 1)).Hz), 0.0, 0.005)
          << c.T.Hz << " Hz, half " << half;
    }
  }
}

// Beside a tone, a weaker one two semitones up is found where it lies, with its amplitude, by a
// search of that side of the band; a search reaching outside the decimated band reads the signal.
TEST(Fundamental, ASharedBandFindsWhatLiesAroundTheTone) {
  const double hz = 220.0, neighbour = 220.0 * std::exp2(203.0 / 1200);
  std::vector<float> audio(std::size_t(2.0 * kRate));
  for (std::size_t i = 0; i < audio.size(); ++i) {
    const double t = double(i) / kRate;
    audio[i] = float(0.8 * std::sin(2 * std::numbers::pi * hz * t) + 0.1 * std::sin(2 * std::numbers::pi * neighbour * t + 1.0));
  }
  const NarrowBand around(audio, kRate, hz * std::exp2(-300.0 / 1200), hz * std::exp2(300.0 / 1200));
  ASSERT_TRUE(around.Decimated());
  const auto side = around.Peak(hz * std::exp2(150.0 / 1200), hz * std::exp2(300.0 / 1200));
  EXPECT_NEAR(CentsBetween(neighbour, side.Hz), 0.0, 0.01);
  EXPECT_NEAR(side.Amplitude, 0.1, 0.003);
  EXPECT_LT(around.Peak(hz * std::exp2(-300.0 / 1200), hz * std::exp2(-150.0 / 1200)).Amplitude, 0.002);
  const auto outside = around.Peak(hz * 2.0 * std::exp2(-60.0 / 1200), hz * 2.0 * std::exp2(60.0 / 1200));
  EXPECT_LT(outside.Amplitude, 0.002);
  const auto wide = around.Peak(hz * std::exp2(-400.0 / 1200), hz * std::exp2(100.0 / 1200));
  EXPECT_NEAR(CentsBetween(hz, wide.Hz), 0.0, 0.01);
  EXPECT_NEAR(wide.Amplitude, 0.8, 0.02);
}

// Where the power of a band lies: a single tone holds it all; a section of players spread over
// tens of cents, whose loudest player is far from their mean, holds it in many components, whose
// power-weighted mean frequency is the section's mean pitch; a wide vibrato's power lies on average
// at its mean frequency, whichever sideband is the loudest.
TEST(Fundamental, ThePowerOfABandGivesTheMeanPitchOfManyComponents) {
  const double hz = 261.6255653;
  const auto render = [&](const std::vector<std::pair<double, double>>& players, double vibratoCents, double rateHz) {
    std::vector<float> audio(std::size_t(5.0 * kRate));
    std::vector<double> phase(players.size(), 0.0);
    for (std::size_t i = 0; i < audio.size(); ++i) {
      const double t = double(i) / kRate;
      const double bend = std::exp2(vibratoCents * std::sin(2 * std::numbers::pi * rateHz * t) / 1200);
      double v = 0.0;
      for (std::size_t p = 0; p < players.size(); ++p) {
        phase[p] += 2 * std::numbers::pi * hz * std::exp2(players[p].first / 1200) * bend / kRate;
        v += players[p].second * std::sin(phase[p] + 0.7 * double(p));
      }
      audio[i] = float(v);
    }
    return audio;
  };
  const auto measure = [&](const std::vector<float>& audio) {
    const NarrowBand band(audio, kRate, hz * std::exp2(-300.0 / 1200), hz * std::exp2(300.0 / 1200));
    const double lo = hz * std::exp2(-100.0 / 1200), hi = hz * std::exp2(100.0 / 1200);
    const auto peak = band.Peak(hz * std::exp2(-60.0 / 1200), hz * std::exp2(60.0 / 1200));
    return std::pair{peak, band.Power(lo, hi, peak.Hz)};
  };
  {
    const auto [peak, power] = measure(render({{3.0, 0.5}}, 0.0, 1.0));
    EXPECT_GT(power.PeakShare, 0.95);
    EXPECT_NEAR(CentsBetween(hz, power.CentroidHz), 3.0, 0.05);
  }
  {
    // Nine players, the loudest 25 cents flat; their power-weighted mean in cents.
    const std::vector<std::pair<double, double>> players = {{-25, 0.30}, {-17, 0.22}, {-9, 0.2},  {-4, 0.24}, {2, 0.25},
                                                            {7, 0.23},   {13, 0.2},   {19, 0.22}, {28, 0.21}};
    double power = 0.0, moment = 0.0;
    for (const auto& [cents, amplitude] : players) {
      power += amplitude * amplitude;
      moment += amplitude * amplitude * hz * std::exp2(cents / 1200);
    }
    const auto [peak, measured] = measure(render(players, 0.0, 1.0));
    EXPECT_NEAR(CentsBetween(hz, peak.Hz), -25.0, 0.1);
    EXPECT_LT(measured.PeakShare, 0.3);
    EXPECT_NEAR(CentsBetween(moment / power, measured.CentroidHz), 0.0, 0.3);
  }
  {
    // Forty cents either way three times a second: the carrier is weaker than its first sidebands.
    const auto [peak, power] = measure(render({{0.0, 0.5}}, 40.0, 3.0));
    EXPECT_GT(std::abs(CentsBetween(hz, peak.Hz)), 10.0);
    EXPECT_LT(power.PeakShare, 0.5);
    // Swinging evenly in cents, it lies a little higher on average in hertz: by I0(40 ln 2 / 1200).
    const double meanHz = hz * std::cyl_bessel_i(0.0, 40.0 * std::log(2.0) / 1200.0);
    EXPECT_NEAR(CentsBetween(meanHz, power.CentroidHz), 0.0, 0.1);
  }
}

TEST(Fundamental, AWideSearchFindsTheFundamentalNotAnOctave) {
  const auto audio = Render({196.0, {0.5, 1.0, 0.7, 0.5}});
  const auto estimate = EstimateFundamental(audio, kRate);  // 20 Hz .. 5 kHz
  ASSERT_TRUE(estimate.Reliable());
  EXPECT_NEAR(CentsBetween(196.0, estimate.Hz), 0.0, 0.01);
}

TEST(Fundamental, MissingFundamentalGivesThePeriod) {
  const auto audio = Render({200.0, {0.0, 1.0, 1.0, 1.0, 0.5}});
  PitchSearch search;
  search.MinHz = 150;
  search.MaxHz = 260;
  const auto estimate = EstimateFundamental(audio, kRate, search);
  ASSERT_TRUE(estimate.Reliable()) << VerdictName(estimate.Verdict);
  EXPECT_NEAR(CentsBetween(200.0, estimate.Hz), 0.0, 0.05);
}

TEST(Fundamental, UntrustworthyTonesAreRefused) {
  struct Case {
    const char* Name;
    std::vector<float> Audio;
    PitchVerdict Expected;
  };
  std::vector<float> noise(33075);
  std::mt19937 random(3);
  std::normal_distribution<float> gauss(0.0f, 0.2f);
  for (auto& v : noise) v = gauss(random);
  const std::vector<Case> cases = {
      {"silence", std::vector<float>(33075, 0.0f), PitchVerdict::Silent},
      {"below the silence level", Render({440.0, {1e-5}}), PitchVerdict::Silent},
      {"white noise", noise, PitchVerdict::Aperiodic},
      {"vibrato of 15 cents", Render({440.0, {1.0, 0.5, 0.2}, 0.0, 0.0, 15.0}), PitchVerdict::Unsteady},
      {"bell-like partials", Render({300.0, {1.0, 0.9, 0.8}, 0.0, 0.02}), PitchVerdict::Inharmonic},
      {"too short", std::vector<float>(500, 0.5f), PitchVerdict::Aperiodic},
  };
  for (const auto& c : cases) {
    PitchSearch search;
    search.MinHz = 300;
    search.MaxHz = 600;
    const auto estimate = EstimateFundamental(c.Audio, kRate, search);
    EXPECT_EQ(estimate.Verdict, c.Expected) << c.Name << ": " << VerdictName(estimate.Verdict);
    EXPECT_FALSE(estimate.Reliable()) << c.Name;
  }
}

TEST(Fundamental, MildPianoStretchIsStillTheFirstPartial) {
  // Partial 4 is 4 cents sharp, as on a piano string: the first partial is what is measured.
  const auto audio = Render({261.6255653, {1.0, 0.6, 0.4, 0.3}, 1.0, 0.00016});
  PitchSearch search;
  search.MinHz = 185;
  search.MaxHz = 370;
  const auto estimate = EstimateFundamental(audio, kRate, search);
  ASSERT_TRUE(estimate.Reliable()) << VerdictName(estimate.Verdict);
  EXPECT_NEAR(CentsBetween(261.6255653, estimate.Hz), 0.0, 0.02);
}

// A struck note that dies away (a piano's treble, a marimba, a xylophone) is measured on what it
// sounds: from just after its attack until it has faded a hundredfold, and there its pitch is exact.
TEST(SoundingPart, ADecayingToneIsMeasuredFromJustAfterItsAttackUntilItFades) {
  const struct {
    const char* Name;
    Tone T;
    double Seconds;
  } cases[] = {
      {"treble piano, gone in a quarter second", {4186.0 * std::exp2(-3.2 / 1200), {1.0, 0.2}, 20.0, 0, 0, 0, 0, 0.05}, 1.0},
      {"marimba", {1046.5 * std::exp2(7.7 / 1200), {1.0, 0.0, 0.0, 0.3}, 6.0, 0, 0, 0, 0, 0.1}, 2.0},
      {"xylophone, high", {2793.8 * std::exp2(-12.4 / 1200), {1.0, 0.0, 0.5}, 30.0}, 0.5},
      {"slow decay, longer than the longest part", {261.6, {1.0, 0.5}, 0.3}, 6.0},
  };
  for (const auto& c : cases) {
    const auto audio = Render(c.T, c.Seconds);
    const auto part = FindSoundingPart(audio, kRate, 5.0);
    ASSERT_FALSE(part.Empty()) << c.Name;
    const double begin = double(part.Begin) / kRate - c.T.SilenceBefore;
    const double end = double(part.End) / kRate - c.T.SilenceBefore;
    // The loudest moment is the start here: the part begins some 30 ms later.
    EXPECT_GE(begin, 0.029) << c.Name;
    EXPECT_LE(begin, 0.045) << c.Name;
    // It ends where the tone fell a hundredfold (ln 100 / decay), or after the longest part.
    const double faded = c.T.DecayPerSecond > 0.0 ? std::log(100.0) / c.T.DecayPerSecond : 1e9;
    EXPECT_NEAR(end, std::min(faded, begin + 5.0), 0.02) << c.Name;
    const std::span<const float> sounding(audio.data() + part.Begin, part.End - part.Begin);
    const double lo = c.T.Hz * std::exp2(-60.0 / 1200), hi = c.T.Hz * std::exp2(60.0 / 1200);
    EXPECT_NEAR(CentsBetween(c.T.Hz, PeakInNarrowBand(sounding, kRate, lo, hi).Hz), 0.0, 0.02) << c.Name;
  }
}

TEST(SoundingPart, SilenceAndBlipsHaveNothingToMeasure) {
  std::vector<float> blip(44100, 0.0f);
  for (std::size_t i = 1000; i < 1000 + 441; ++i) blip[i] = 0.5f * float(std::sin(0.3 * double(i)));
  const std::vector<std::pair<const char*, std::vector<float>>> cases = {
      {"silence", std::vector<float>(44100, 0.0f)},
      {"below -100 dB", Render({440.0, {5e-6}}, 1.0)},
      {"a blip of 10 ms", blip},
      {"nothing at all", {}},
  };
  for (const auto& [name, audio] : cases) EXPECT_TRUE(FindSoundingPart(audio, kRate, 5.0).Empty()) << name;
}

// A piano's lowest strings: a first partial too weak to stand out, and partials stretched as a stiff
// string's. The first partial that they follow is the fundamental, to a few hundredths of a cent.
TEST(StretchedFundamental, TheFirstPartialOfAStiffStringFromItsOtherPartials) {
  const struct {
    const char* Name;
    Tone T;
  } cases[] = {
      {"A0, no first partial", {27.5 * std::exp2(4.1 / 1200), {0.0, 0.5, 1.0, 0.8, 0.6, 0.5, 0.4, 0.3}, 0.3, 0, 0, 0, 2.5e-4}},
      {"C1, a faint first partial", {32.7 * std::exp2(-8.6 / 1200), {0.02, 0.6, 1.0, 0.9, 0.5, 0.4, 0.3, 0.2}, 0.5, 0, 0, 0, 4e-4}},
      {"E1 with a little noise", {41.2, {0.05, 1.0, 0.8, 0.6, 0.5, 0.3}, 0.2, 0, 0, 0.005, 1.5e-4}},
      {"harmonic, missing fundamental", {110.0 * std::exp2(2.0 / 1200), {0.0, 1.0, 0.7, 0.5, 0.3}}},
  };
  for (const auto& c : cases) {
    const auto audio = Render(c.T, 5.0);
    const auto hz = StretchedFundamental(audio, kRate, c.T.Hz * std::exp2(9.0 / 1200));
    ASSERT_TRUE(hz) << c.Name;
    EXPECT_NEAR(CentsBetween(c.T.Hz, *hz), 0.0, 0.05) << c.Name;
  }
}

// The partials of a real low string stray a few cents from the law, this way and that (these are the
// piano's A0 in the default soundfont): the fundamental is what they sound together, between them.
TEST(StretchedFundamental, PartialsThatStrayAFewCentsGiveTheFundamentalTheySoundTogether) {
  Tone string{27.5, {0.0, 1.0, 0.6, 0.3, 0.4, 0.4, 0.3, 0.1}, 0.2};
  string.PartialCents = {0.0, -7.0, -1.3, 2.8, -3.4, 0.4, -0.5, -1.0};
  const auto hz = StretchedFundamental(Render(string, 5.0), kRate, 27.5);
  ASSERT_TRUE(hz);
  double mean = 0.0;
  for (std::size_t h = 1; h < string.PartialCents.size(); ++h) mean += string.PartialCents[h] / 7.0;
  // Their mean, give or take what the stretch fitted to them moves the first partial.
  EXPECT_NEAR(CentsBetween(27.5, *hz), mean, 2.0);
  // Strayed three times as far as a string's: no fundamental.
  for (double& cents : string.PartialCents) cents *= 3.0;
  EXPECT_FALSE(StretchedFundamental(Render(string, 5.0), kRate, 27.5));
}

TEST(StretchedFundamental, WhatNoStringSoundsIsRefused) {
  std::vector<float> noise(5 * 44100);
  std::mt19937 random(5);
  std::normal_distribution<float> gauss(0.0f, 0.2f);
  for (auto& v : noise) v = gauss(random);
  // Partials 1.0, 2.76, 5.40, 8.93 times the lowest: a bar's, not a string's.
  std::vector<float> bar(5 * 44100);
  for (std::size_t i = 0; i < bar.size(); ++i) {
    const double t = double(i) / kRate;
    for (const double ratio : {1.0, 2.756, 5.404, 8.933})
      bar[i] += float(0.2 * std::sin(2 * std::numbers::pi * 196.0 * ratio * t) * std::exp(-0.5 * t));
  }
  const std::vector<std::pair<const char*, std::vector<float>>> cases = {
      {"white noise", noise},
      {"a bar's partials", bar},
      {"three partials only", Render({98.0, {0.0, 1.0, 0.8, 0.5}}, 5.0)},
      {"stretched far beyond a string's", Render({98.0, {0.0, 1.0, 0.8, 0.6, 0.5}, 0, 0.004}, 5.0)},
      {"silence", std::vector<float>(5 * 44100, 0.0f)},
  };
  for (const auto& [name, audio] : cases) EXPECT_FALSE(StretchedFundamental(audio, kRate, 196.0 / 2.0)) << name;
}

}  // namespace
}  // namespace sonavel
