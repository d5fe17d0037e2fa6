#include "midi/devices/fluidsynth/calibration/fundamental.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace sonavel {
namespace {

// Normalized square difference (McLeod): 1 for a lag that repeats the waveform exactly.
double Nsdf(std::span<const float> x, std::size_t start, std::size_t window, std::size_t lag) {
  double cross = 0.0;
  double energy = 0.0;
  const float* a = x.data() + start;
  const float* b = a + lag;
  for (std::size_t i = 0; i < window; ++i) {
    cross += double(a[i]) * b[i];
    energy += double(a[i]) * a[i] + double(b[i]) * b[i];
  }
  return energy > 0.0 ? 2.0 * cross / energy : 0.0;
}

// Offset of the vertex of the parabola through (-1, a), (0, b), (1, c).
double ParabolaOffset(double a, double b, double c) {
  const double denom = a - 2.0 * b + c;
  if (denom >= 0.0) return 0.0;
  return std::clamp(0.5 * (a - c) / denom, -0.5, 0.5);
}


// |X(f)| of an already windowed signal.
double Magnitude(const std::vector<double>& y, double omega) {
  constexpr std::size_t kBlock = 512;
  const double dc = std::cos(omega);
  const double ds = -std::sin(omega);
  double re = 0.0;
  double im = 0.0;
  for (std::size_t start = 0; start < y.size(); start += kBlock) {
    // The rotator is restarted exactly at each block so that rounding never accumulates.
    double c = std::cos(omega * double(start));
    double s = -std::sin(omega * double(start));
    const std::size_t end = std::min(y.size(), start + kBlock);
    for (std::size_t i = start; i < end; ++i) {
      re += y[i] * c;
      im += y[i] * s;
      const double nc = c * dc - s * ds;
      s = c * ds + s * dc;
      c = nc;
    }
  }
  return std::hypot(re, im);
}

// The abscissa of the maximum of f over [a, b] by golden-section search, f being unimodal there
// (a spectral peak already bracketed by a coarse grid), to within tolerance.
template <class F>
double GoldenSectionMaximum(double a, double b, double tolerance, const F& f) {
  const double invPhi = (std::sqrt(5.0) - 1.0) / 2.0;
  double x1 = b - invPhi * (b - a);
  double x2 = a + invPhi * (b - a);
  double m1 = f(x1);
  double m2 = f(x2);
  for (int it = 0; it < 80 && b - a > tolerance; ++it) {
    if (m1 < m2) {
      a = x1;
      x1 = x2;
      m1 = m2;
      x2 = a + invPhi * (b - a);
      m2 = f(x2);
    } else {
      b = x2;
      x2 = x1;
      m2 = m1;
      x1 = b - invPhi * (b - a);
      m1 = f(x1);
    }
  }
  return 0.5 * (a + b);
}

// The abscissa of the highest peak of f over [lo, hi]: the best point of a grid of `step` (the last
// point taken up to hi + slack), then the golden-section search within a step of it, to the
// tolerance `toleranceAt(best grid point)` gives.
template <class F, class T>
double PeakMaximum(double lo, double hi, double step, double slack, const T& toleranceAt, const F& f) {
  double best = lo;
  double bestValue = -1.0;
  for (double x = lo; x <= hi + slack; x += step) {
    const double value = f(x);
    if (value > bestValue) {
      bestValue = value;
      best = x;
    }
  }
  return GoldenSectionMaximum(std::max(lo, best - step), std::min(hi, best + step), toleranceAt(best), f);
}

}  // namespace

const char* VerdictName(PitchVerdict verdict) {
  switch (verdict) {
    case PitchVerdict::Reliable: return "reliable";
    case PitchVerdict::Silent: return "silent";
    case PitchVerdict::Aperiodic: return "aperiodic";
    case PitchVerdict::Unsteady: return "unsteady";
    case PitchVerdict::Inharmonic: return "inharmonic";
  }
  return "?";
}

double CentsBetween(double fromHz, double toHz) { return 1200.0 * std::log2(toHz / fromHz); }

static SpectralPeak PeakNearFull(std::span<const float> samples, double rate, double loHz, double hiHz) {
  const std::size_t n = samples.size();
  if (n < 16 || !(loHz > 0.0) || !(hiHz > loHz) || hiHz >= rate / 2) return {};
  std::vector<double> y(n);
  double windowSum = 0.0;
  const double twoPi = 2.0 * std::numbers::pi;
  for (std::size_t i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(twoPi * double(i) / double(n - 1));
    y[i] = w * samples[i];
    windowSum += w;
  }
  const auto magnitudeAt = [&](double hz) { return Magnitude(y, twoPi * hz / rate); };

  // A grid of half bins finds the main lobe; the Hann main lobe is four bins wide, so the maximum
  // lies within one grid step of the best grid point, where the magnitude has a single peak.
  const double bin = rate / double(n);
  const double step = std::max(bin, (hiHz - loHz) / 2048.0);
  const double hz = PeakMaximum(loHz, hiHz, step, 1e-9, [](double best) { return best * 1e-8; }, magnitudeAt);
  return {hz, 2.0 * magnitudeAt(hz) / windowSum};
}

SpectralPeak PeakNear(std::span<const float> samples, double rate, double loHz, double hiHz) {
  // A wide range is first searched on a shorter stretch, whose coarser bins need fewer trials; the
  // whole signal then only has to be searched close to the peak found.
  const double bin = rate / double(samples.size());
  if (samples.size() >= 4096 && hiHz - loHz > 32.0 * bin) {
    const auto shorter = std::max<std::size_t>(2048, std::size_t(32.0 * rate / (hiHz - loHz)));
    if (shorter < samples.size() / 2) {
      const auto rough = PeakNear(samples.subspan((samples.size() - shorter) / 2, shorter), rate, loHz, hiHz);
      if (rough.Hz > 0.0) {
        const double reach = 2.0 * rate / double(shorter);
        return PeakNearFull(samples, rate, std::max(loHz, rough.Hz - reach), std::min(hiHz, rough.Hz + reach));
      }
    }
  }
  return PeakNearFull(samples, rate, loHz, hiHz);
}

namespace {

constexpr int kFilterStages = 3;
constexpr std::size_t kRotatorBlock = 512;

// The decimation step that leaves some eight times the band, and never fewer than 64 samples after
// the filters; under 4 a decimation is not worth its pass.
std::size_t DecimationFactor(double rate, double band, std::size_t count) {
  return std::min(std::size_t(rate / (8.0 * band)), count / (kFilterStages + 64));
}

// Shifts count samples down by omega (radians a sample; `at(i, c, s, re, im)` gives sample i times
// the rotator c + i s), then three moving sums of one decimation step each, whose response vanishes
// on every multiple of the decimated rate where the images would fold back, keeping every step-th
// output into re and im. One pass, each sum keeping the last step of its input in a ring; the first
// outputs, which saw the filters fill, are skipped. The rotator is restarted every block so that
// rounding never accumulates.
template <class At>
void ShiftAndDecimate(std::size_t count, double omega, std::size_t factor, const At& at, std::vector<double>& outRe,
                      std::vector<double>& outIm) {
  std::vector<double> ring(std::size_t(2 * kFilterStages) * factor, 0.0);
  double sumRe[kFilterStages] = {}, sumIm[kFilterStages] = {};
  outRe.clear();
  outIm.clear();
  outRe.reserve(count / factor + 1);
  outIm.reserve(count / factor + 1);
  const double dc = std::cos(omega), ds = -std::sin(omega);
  const double inverse = 1.0 / double(factor);
  std::size_t slot = 0;  // i modulo factor
  for (std::size_t start = 0; start < count; start += kRotatorBlock) {
    double c = std::cos(omega * double(start)), sn = -std::sin(omega * double(start));
    for (std::size_t i = start; i < std::min(count, start + kRotatorBlock); ++i, slot = slot + 1 == factor ? 0 : slot + 1) {
      double re, im;
      at(i, c, sn, re, im);
      const double nc = c * dc - sn * ds;
      sn = c * ds + sn * dc;
      c = nc;
      for (int stage = 0; stage < kFilterStages; ++stage) {
        double& oldRe = ring[(std::size_t(2 * stage)) * factor + slot];
        double& oldIm = ring[(std::size_t(2 * stage) + 1) * factor + slot];
        sumRe[stage] += re;
        sumIm[stage] += im;
        if (i >= factor) {
          sumRe[stage] -= oldRe;
          sumIm[stage] -= oldIm;
        }
        oldRe = re;
        oldIm = im;
        re = sumRe[stage] * inverse;
        im = sumIm[stage] * inverse;
      }
      if (slot == 0 && i >= std::size_t(kFilterStages) * factor) {
        outRe.push_back(re);
        outIm.push_back(im);
      }
    }
  }
}

}  // namespace

namespace detail {

// The Fourier transform, at any frequency, of a signal shifted down by `centre` and decimated to
// `decimated` samples a second, Hann-windowed here.
class ShiftedSpectrum {
 public:
  ShiftedSpectrum(std::vector<double> re, std::vector<double> im, double decimated, double centre)
      : re_(std::move(re)), im_(std::move(im)), decimated_(decimated), centre_(centre) {
    const std::size_t m = re_.size();
    for (std::size_t i = 0; i < m && m > 1; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(m - 1));
      re_[i] *= w;
      im_[i] *= w;
      windowSum_ += w;
    }
  }
  bool Usable() const { return re_.size() >= 16; }
  double Centre() const { return centre_; }
  // The distance between independent frequencies: the decimated rate over the length.
  double Bin() const { return decimated_ / double(re_.size()); }
  // The amplitude of a sinusoid at centre + offsetHz (a real sinusoid of amplitude A gives A there).
  double AmplitudeAt(double offsetHz) const {
    const double step = -2.0 * std::numbers::pi * offsetHz / decimated_;
    const double dc = std::cos(step), ds = std::sin(step);
    const std::size_t m = re_.size();
    double sr = 0.0, si = 0.0;
    for (std::size_t start = 0; start < m; start += kRotatorBlock) {
      // The rotator is restarted exactly at each block so that rounding never accumulates.
      double c = std::cos(step * double(start)), sn = std::sin(step * double(start));
      for (std::size_t i = start; i < std::min(m, start + kRotatorBlock); ++i) {
        sr += re_[i] * c - im_[i] * sn;
        si += re_[i] * sn + im_[i] * c;
        const double nc = c * dc - sn * ds;
        sn = c * ds + sn * dc;
        c = nc;
      }
    }
    // A real sinusoid of amplitude A gives A / 2 at its positive frequency.
    return 2.0 * std::hypot(sr, si) / windowSum_;
  }

 private:
  std::vector<double> re_, im_;
  double decimated_, centre_;
  double windowSum_ = 0.0;
};

}  // namespace detail

namespace {

using detail::ShiftedSpectrum;

// The strongest sinusoid between lo and hi Hz from the spectrum's centre.
SpectralPeak StrongestIn(const ShiftedSpectrum& spectrum, double lo, double hi) {
  if (!spectrum.Usable()) return {};
  const auto amplitudeAt = [&](double offsetHz) { return spectrum.AmplitudeAt(offsetHz); };
  const double gridStep = std::max(spectrum.Bin() / 2.0, (hi - lo) / 2048.0);
  const double centre = spectrum.Centre();
  const double offset =
      PeakMaximum(lo, hi, gridStep, 1e-12, [centre](double) { return centre * 1e-8; }, amplitudeAt);
  return {centre + offset, amplitudeAt(offset)};
}

}  // namespace

NarrowBand::NarrowBand(std::span<const float> samples, double rate, double loHz, double hiHz)
    : samples_(samples), sampleRate_(rate) {
  const double band = hiHz - loHz;
  if (!(band > 0.0) || !(loHz > 0.0) || !(rate > 0.0) || hiHz >= rate / 2) return;
  const auto factor = DecimationFactor(rate, band, samples.size());
  if (factor < 4) return;
  centre_ = 0.5 * (loHz + hiHz);
  rate_ = rate / double(factor);
  loHz_ = loHz;
  hiHz_ = hiHz;
  ShiftAndDecimate(
      samples.size(), 2.0 * std::numbers::pi * centre_ / rate, factor,
      [&](std::size_t i, double c, double s, double& re, double& im) {
        re = samples[i] * c;
        im = samples[i] * s;
      },
      re_, im_);
}

detail::ShiftedSpectrum NarrowBand::Spectrum(double loHz, double hiHz, double from, double to) const {
  const auto first = std::size_t(from * double(re_.size()));
  const auto count = std::size_t(to * double(re_.size())) - first;
  // A second step costs a pass over the few samples left: worth it from a factor of two.
  const auto factor = DecimationFactor(rate_, hiHz - loHz, count);
  if (factor < 2)
    return ShiftedSpectrum({re_.begin() + std::ptrdiff_t(first), re_.begin() + std::ptrdiff_t(first + count)},
                           {im_.begin() + std::ptrdiff_t(first), im_.begin() + std::ptrdiff_t(first + count)},
                           rate_, centre_);
  // Narrower again: shifted to the middle of the band asked for and decimated once more.
  const double centre = 0.5 * (loHz + hiHz);
  const double* re = re_.data() + first;
  const double* im = im_.data() + first;
  std::vector<double> yr, yi;
  ShiftAndDecimate(
      count, 2.0 * std::numbers::pi * (centre - centre_) / rate_, factor,
      [&](std::size_t i, double c, double s, double& outRe, double& outIm) {
        outRe = re[i] * c - im[i] * s;
        outIm = re[i] * s + im[i] * c;
      },
      yr, yi);
  return ShiftedSpectrum(std::move(yr), std::move(yi), rate_ / double(factor), centre);
}

SpectralPeak NarrowBand::Peak(double loHz, double hiHz, double from, double to) const {
  if (!(from >= 0.0) || !(to <= 1.0) || !(to > from)) return {};
  if (!Decimated() || loHz < loHz_ || hiHz > hiHz_) {
    const auto first = std::size_t(from * double(samples_.size()));
    const auto last = std::size_t(to * double(samples_.size()));
    return PeakInNarrowBand(samples_.subspan(first, last - first), sampleRate_, loHz, hiHz);
  }
  if (!(hiHz > loHz)) return {};
  const auto spectrum = Spectrum(loHz, hiHz, from, to);
  return StrongestIn(spectrum, loHz - spectrum.Centre(), hiHz - spectrum.Centre());
}

BandPower NarrowBand::Power(double loHz, double hiHz, double peakHz) const {
  if (!Decimated() || loHz < loHz_ || hiHz > hiHz_ || !(hiHz > loHz)) return {};
  const auto spectrum = Spectrum(loHz, hiHz, 0.0, 1.0);
  if (!spectrum.Usable()) return {};
  // The power density on a grid fine enough to sum it (half a bin: the window's lobe is four bins
  // wide and smooth), its mean frequency, and how much of it lies in the main lobe (two bins either
  // side) of the component at peakHz.
  const double bin = spectrum.Bin();
  const double step = bin / 2.0;
  double total = 0.0, moment = 0.0, lobe = 0.0;
  for (double hz = loHz; hz <= hiHz; hz += step) {
    const double power = std::pow(spectrum.AmplitudeAt(hz - spectrum.Centre()), 2.0);
    total += power;
    moment += power * hz;
    if (std::abs(hz - peakHz) <= 2.0 * bin) lobe += power;
  }
  if (!(total > 0.0)) return {};
  return {moment / total, lobe / total};
}

SpectralPeak PeakInNarrowBand(std::span<const float> samples, double rate, double loHz, double hiHz) {
  if (!(hiHz - loHz > 0.0) || !(loHz > 0.0) || hiHz >= rate / 2) return {};
  const NarrowBand band(samples, rate, loHz, hiHz);
  if (!band.Decimated()) return PeakNear(samples, rate, loHz, hiHz);
  return band.Peak(loHz, hiHz);
}

PitchEstimate EstimateFundamental(std::span<const float> x, double rate, const PitchSearch& search) {
  PitchEstimate result;
  const std::size_t n = x.size();
  if (n == 0 || !(rate > 0.0)) return result;
  double sumSquares = 0.0;
  for (float v : x) sumSquares += double(v) * v;
  if (std::sqrt(sumSquares / double(n)) < search.SilenceRms) return result;

  result.Verdict = PitchVerdict::Aperiodic;
  const auto minLag = std::max<std::size_t>(2, std::size_t(std::floor(rate / search.MaxHz)));
  const auto maxLag = std::size_t(std::ceil(rate / search.MinHz));
  if (maxLag <= minLag + 2) return result;
  const std::size_t window = std::max<std::size_t>(2048, 2 * maxLag);
  if (n < 3 * window + maxLag) return result;

  // The period: the first normalized autocorrelation peak close to the highest one, in the middle.
  const std::size_t middle = (n - window - maxLag - 2) / 2;
  std::vector<double> curve(maxLag + 2, 0.0);
  for (std::size_t lag = minLag - 1; lag <= maxLag + 1; ++lag) curve[lag] = Nsdf(x, middle, window, lag);
  std::vector<std::size_t> peaks;
  double highest = 0.0;
  for (std::size_t lag = minLag; lag <= maxLag; ++lag) {
    if (curve[lag] > 0.0 && curve[lag] > curve[lag - 1] && curve[lag] >= curve[lag + 1]) {
      peaks.push_back(lag);
      highest = std::max(highest, curve[lag]);
    }
  }
  if (peaks.empty()) return result;
  const auto chosen = *std::find_if(peaks.begin(), peaks.end(),
                                    [&](std::size_t lag) { return curve[lag] >= 0.93 * highest; });
  const double period0 =
      double(chosen) + ParabolaOffset(curve[chosen - 1], curve[chosen], curve[chosen + 1]);

  // The first partials, precisely, in the spectrum of the whole signal.
  const double margin = std::exp2(40.0 / 1200.0);
  const double coarseHz = rate / period0;
  SpectralPeak partials[5];
  // The period of the waveform can be a compromise between stretched partials: look wider for the
  // first partial than for the others.
  const double reach = std::exp2(150.0 / 1200.0);
  partials[1] = PeakNear(x, rate, coarseHz / reach, std::min(coarseHz * reach, 0.45 * rate));
  double strongest = partials[1].Amplitude;
  const double firstHz = partials[1].Hz > 0.0 ? partials[1].Hz : coarseHz;
  for (int h = 2; h <= 4; ++h) {
    // Anywhere between the neighbouring harmonics, so that a stretched partial is found too.
    const double lo = (h - 0.5) * firstHz;
    const double hi = (h + 0.5) * firstHz;
    if (hi >= 0.45 * rate) break;
    partials[h] = PeakNear(x, rate, lo, hi);
    strongest = std::max(strongest, partials[h].Amplitude);
  }
  const bool firstStrong = partials[1].Hz > 0.0 && partials[1].Amplitude >= 0.1 * strongest;

  // Noise: the waveform must repeat itself near the period at the start, middle and end.
  result.Clarity = 1.0;
  const std::size_t clarityWindow = std::max<std::size_t>(1024, std::size_t(4.0 * period0));
  const auto clarityLag = std::size_t(std::lround(period0));
  const std::size_t claritySpan = clarityWindow + clarityLag + 4;
  for (int part = 0; part < 3 && claritySpan < n; ++part) {
    const std::size_t start = (n - claritySpan) * std::size_t(part) / 2;
    double best = -1.0;
    for (int d = -2; d <= 2; ++d) best = std::max(best, Nsdf(x, start, clarityWindow, clarityLag + d));
    result.Clarity = std::min(result.Clarity, best);
  }
  if (result.Clarity < search.MinClarity) return result;

  // Steadiness: the reference partial followed through successive frames.
  const int reference = firstStrong ? 1 : int(std::max_element(partials + 2, partials + 5,
                                                                [](auto& a, auto& b) {
                                                                  return a.Amplitude < b.Amplitude;
                                                                }) - partials);
  const double referenceHz = partials[reference].Hz;
  if (!(referenceHz > 0.0)) return result;
  const auto minFrame = std::size_t(std::ceil(12.0 * rate / firstHz));
  const auto frames = std::clamp<std::size_t>(n / std::max<std::size_t>(minFrame, 1), 1, 6);
  double lowest = 0.0;
  double highest2 = 0.0;
  for (std::size_t f = 0; f < frames && frames > 1; ++f) {
    const std::size_t length = n / frames;
    const auto peak = PeakNear(x.subspan(f * length, length), rate, referenceHz / margin,
                               std::min(referenceHz * margin, 0.45 * rate));
    if (!(peak.Hz > 0.0)) return result;
    const double cents = CentsBetween(referenceHz, peak.Hz);
    lowest = f == 0 ? cents : std::min(lowest, cents);
    highest2 = f == 0 ? cents : std::max(highest2, cents);
  }
  result.SpreadCents = highest2 - lowest;
  if (result.SpreadCents > search.MaxSpreadCents) {
    result.Verdict = PitchVerdict::Unsteady;
    return result;
  }

  // Inharmonicity: every strong partial must sit on a multiple of the fundamental.
  const double fundamentalHz = referenceHz / reference;
  for (int h = 1; h <= 4; ++h) {
    if (partials[h].Amplitude < 0.05 * strongest || !(partials[h].Hz > 0.0)) continue;
    if (std::abs(CentsBetween(h * fundamentalHz, partials[h].Hz)) > search.MaxInharmonicCents) {
      result.Verdict = PitchVerdict::Inharmonic;
      return result;
    }
  }
  result.Hz = fundamentalHz;
  result.Verdict = PitchVerdict::Reliable;
  return result;
}

SoundingPart FindSoundingPart(std::span<const float> samples, double rate, double maxSeconds) {
  // The level in blocks of five milliseconds: short against any decay, long against any period
  // that matters here.
  const auto block = std::max<std::size_t>(1, std::size_t(0.005 * rate));
  const std::size_t blocks = samples.size() / block;
  if (blocks == 0 || !(rate > 0.0)) return {};
  std::vector<double> level(blocks);
  std::size_t loudest = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    double sum = 0.0;
    for (std::size_t i = b * block; i < (b + 1) * block; ++i) sum += double(samples[i]) * samples[i];
    level[b] = std::sqrt(sum / double(block));
    if (level[b] > level[loudest]) loudest = b;
  }
  constexpr double kSilence = 1e-5;  // some -100 dB: nothing at all
  if (level[loudest] < kSilence) return {};
  // The strike itself (hammer, mallet, pluck) is noise: measured from 30 ms after the loudest block.
  const std::size_t attackBlocks = std::size_t(std::ceil(0.030 * rate / double(block)));
  const double floor = std::max(kSilence, level[loudest] / 100.0);
  std::size_t end = loudest;
  while (end + 1 < blocks && level[end + 1] >= floor) ++end;
  ++end;
  std::size_t begin = std::min(loudest + 1 + attackBlocks, end);
  // A very short note keeps what it has, the attack excepted as far as it can be.
  const std::size_t shortest = std::size_t(std::ceil(0.020 * rate / double(block)));
  if (end - begin < shortest) begin = end >= shortest ? std::max(loudest, end - shortest) : 0;
  if (end - begin < shortest) return {};
  SoundingPart part{begin * block, end * block};
  const auto longest = std::size_t(maxSeconds * rate);
  if (part.End - part.Begin > longest) part.End = part.Begin + longest;
  return part;
}

namespace {

// The strongest sinusoid of a band a third of a fundamental wide, on a long signal: found roughly on
// a short stretch from its middle, then precisely on the whole signal close to there (a search of
// the whole band on the whole signal would take seconds).
SpectralPeak PeakInWideBand(std::span<const float> samples, double rate, double loHz, double hiHz) {
  constexpr std::size_t kStretch = 8192;
  if (samples.size() < 2 * kStretch) return PeakInNarrowBand(samples, rate, loHz, hiHz);
  const auto rough = PeakNear(samples.subspan((samples.size() - kStretch) / 2, kStretch), rate, loHz, hiHz);
  if (!(rough.Hz > 0.0)) return {};
  const double reach = 2.0 * rate / double(kStretch);
  return PeakInNarrowBand(samples, rate, std::max(loHz, rough.Hz - reach), std::min(hiHz, rough.Hz + reach));
}

}  // namespace

std::optional<double> StretchedFundamental(std::span<const float> samples, double rate, double approxHz) {
  if (!(approxHz > 0.0) || !(rate > 0.0)) return std::nullopt;
  // Each partial within a third of the fundamental of its place: enough for a tuning error of
  // 60 cents and the stretch of a piano's bass (some 30 cents at the eighth partial), never the
  // next partial.
  struct Partial {
    double X, Y, Amplitude;  // h², (f_h / h)²
  };
  std::vector<Partial> partials;
  double strongest = 0.0;
  for (int h = 2; h <= 8; ++h) {
    const double centre = h * approxHz;
    if ((h + 0.5) * approxHz >= 0.45 * rate) break;
    const auto peak = PeakInWideBand(samples, rate, centre - approxHz / 3.0, centre + approxHz / 3.0);
    if (!(peak.Hz > 0.0) || !(peak.Amplitude > 0.0)) continue;
    // It must stand out of what lies between the partials.
    double around = 0.0;
    for (const double side : {-1.0, 1.0}) {
      const double a = centre + side * 0.38 * approxHz, b = centre + side * 0.48 * approxHz;
      around = std::max(around, PeakInWideBand(samples, rate, std::min(a, b), std::max(a, b)).Amplitude);
    }
    if (peak.Amplitude < 4.0 * around) continue;
    partials.push_back({double(h) * h, (peak.Hz / h) * (peak.Hz / h), peak.Amplitude});
    strongest = std::max(strongest, peak.Amplitude);
  }
  // And be heard next to the others: some -60 dB is only the leakage of the strongest.
  std::erase_if(partials, [&](const Partial& p) { return p.Amplitude < 1e-3 * strongest; });
  const int found = int(partials.size());
  double sumX = 0.0, sumY = 0.0, sumXX = 0.0, sumXY = 0.0;
  for (const auto& p : partials) {
    sumX += p.X;
    sumY += p.Y;
    sumXX += p.X * p.X;
    sumXY += p.X * p.Y;
  }
  if (found < 4) return std::nullopt;
  const double denom = found * sumXX - sumX * sumX;
  if (!(denom > 0.0)) return std::nullopt;
  const double slope = (found * sumXY - sumX * sumY) / denom;
  const double intercept = (sumY - slope * sumX) / found;
  if (!(intercept > 0.0)) return std::nullopt;
  // A stiff string stretches its partials upwards, and by little: B of a piano's bass is some 1e-4
  // (a little less than none comes of partials that stray).
  const double stretch = slope / intercept;
  if (stretch < -1e-4 || stretch > 2e-3) return std::nullopt;
  // A real string's partials stray a few cents from the law (the soundboard pulls them, the strings
  // of one note beat): within kStrayCents each, the law's fundamental is what they sound together.
  // Further, it is no string (a bell, a bar, a chorus of samples).
  constexpr double kStrayCents = 8.0;
  for (const auto& p : partials)
    if (std::abs(600.0 * std::log2(p.Y / (intercept + slope * p.X))) > kStrayCents) return std::nullopt;
  // The first partial as the law puts it: what is measured where it can be heard.
  return std::sqrt(intercept + slope);
}

}  // namespace sonavel
