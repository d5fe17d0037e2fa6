// The fundamental estimator on synthetic tones whose pitch is known exactly.
#include "midi/devices/fluidsynth/calibration/fundamental.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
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
};

std::vector<float> Render(const Tone& tone, double seconds = 0.75) {
  std::vector<float> out(std::size_t(seconds * kRate));
  std::mt19937 random(7);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  std::vector<double> phase(tone.Partials.size(), 0.3);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = double(i) / kRate;
    const double bend = std::exp2(tone.VibratoCents * std::sin(2 * std::numbers::pi * 5.5 * t) / 1200);
    double v = 0.0;
    for (std::size_t h = 0; h < tone.Partials.size(); ++h) {
      const double n = double(h + 1);
      const double f = n * tone.Hz * (1.0 + tone.Stretch * (n * n - 1.0)) * bend;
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

}  // namespace
}  // namespace sonavel
