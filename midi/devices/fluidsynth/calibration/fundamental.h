// The fundamental frequency of a sustained tone, estimated robustly, with a verdict on whether the
// estimate can be trusted (silent, aperiodic, unsteady and inharmonic tones are refused).
#pragma once
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace sonavel {

enum class PitchVerdict { Reliable, Silent, Aperiodic, Unsteady, Inharmonic };
const char* VerdictName(PitchVerdict verdict);

struct PitchSearch {
  double MinHz = 20.0;
  double MaxHz = 5000.0;
  // Lowest normalized autocorrelation peak of every frame: below it the tone is noise-like.
  double MinClarity = 0.7;
  // Largest spread of the frame-by-frame periods: above it the pitch moves (vibrato, glide).
  double MaxSpreadCents = 2.0;
  // Largest distance between the first partial and the period of the whole waveform.
  double MaxInharmonicCents = 8.0;
  // Root-mean-square level under which the signal is taken for silence.
  double SilenceRms = 1e-4;
};

struct PitchEstimate {
  PitchVerdict Verdict = PitchVerdict::Silent;
  double Hz = 0.0;           // the fundamental; 0 when silent or aperiodic
  double Clarity = 0.0;      // lowest normalized autocorrelation peak over the frames, 0..1
  double SpreadCents = 0.0;  // spread of the frame-by-frame periods
  bool Reliable() const { return Verdict == PitchVerdict::Reliable; }
};

// McLeod's normalized autocorrelation finds the period; frames along the signal measure how steady it
// is; the first partial is then located precisely in the spectrum of the whole signal (PeakNear), so
// that the result is the sounded fundamental to a hundredth of a cent on a steady tone. When the
// first partial is much weaker than the next ones, the period of the waveform is the result.
PitchEstimate EstimateFundamental(std::span<const float> samples, double rate,
                                  const PitchSearch& search = {});

struct SpectralPeak {
  double Hz = 0.0;
  double Amplitude = 0.0;  // of the sinusoid, in sample units
};

// The strongest sinusoid between loHz and hiHz: the Hann-windowed Fourier transform of the whole
// signal, maximised over continuous frequency. Unbiased for a steady or exponentially decaying
// sinusoid whose neighbours lie outside the main lobe (2 × rate / size on each side).
SpectralPeak PeakNear(std::span<const float> samples, double rate, double loHz, double hiHz);

// PeakNear for a band narrow against the rate (a few tens of cents around a fundamental), much
// faster on long signals: the band is shifted down to zero, filtered (three moving sums) and
// decimated to some eight times its width before the same search. Outside such bands it is
// PeakNear itself.
SpectralPeak PeakInNarrowBand(std::span<const float> samples, double rate, double loHz, double hiHz);

// Where the power of a band lies: its mean frequency, and the share of the strongest component.
struct BandPower {
  double CentroidHz = 0.0;  // the power-weighted mean frequency: the mean pitch of what sounds there
  double PeakShare = 1.0;   // the share of the power in the main lobe of the component asked about
};

namespace detail {
class ShiftedSpectrum;
}

// A band of a signal, shifted down to zero and decimated as PeakInNarrowBand does, kept so that
// several searches within it (a peak, what lies around it, each half of the signal) cost one pass
// over the signal.
class NarrowBand {
 public:
  // The band [loHz, hiHz] of samples, which must outlive it. Not decimated (Decimated() false)
  // when too wide against the rate or the signal's length: each search then reads the signal.
  NarrowBand(std::span<const float> samples, double rate, double loHz, double hiHz);
  bool Decimated() const { return !re_.empty(); }
  // The strongest sinusoid between loHz and hiHz over the part of the signal between the fractions
  // from and to of its length: PeakInNarrowBand of that part, read from the decimated band (and
  // decimated again when much narrower) where the search lies within it.
  SpectralPeak Peak(double loHz, double hiHz, double from = 0.0, double to = 1.0) const;
  // The power between loHz and hiHz over the whole signal, and the share of it that the component
  // at peakHz holds: a single tone holds nearly all, a chorus of players or a wide vibrato little
  // (their mean pitch is then the centroid). Shares 1 (and says nothing) outside the band.
  BandPower Power(double loHz, double hiHz, double peakHz) const;

 private:
  detail::ShiftedSpectrum Spectrum(double loHz, double hiHz, double from, double to) const;
  std::span<const float> samples_;
  double sampleRate_ = 0.0;
  double centre_ = 0.0, rate_ = 0.0, loHz_ = 0.0, hiHz_ = 0.0;
  std::vector<double> re_, im_;
};

// Cents from a frequency ratio.
double CentsBetween(double fromHz, double toHz);

// The part of a struck note worth measuring, as sample indices [Begin, End): from just after its
// attack (its loudest moment and a little more, past the hammer or mallet) until it has died down
// to a hundredth of that level, at most maxSeconds long. Empty when nothing sounds long enough to
// be measured (some twenty milliseconds).
struct SoundingPart {
  std::size_t Begin = 0;
  std::size_t End = 0;
  bool Empty() const { return End <= Begin; }
};
SoundingPart FindSoundingPart(std::span<const float> samples, double rate, double maxSeconds);

// The fundamental of a tone whose partials are stretched as a stiff string's (a piano's bass, a
// tonewheel): partial h sounds at h·f0·sqrt(1 + B·h²). The law is fitted to partials 2 to 8,
// looked for near the multiples of approxHz ((f_h / h)² is linear in h²), and gives the first
// partial, f0·sqrt(1 + B): a first partial too weak to be heard on its own is still read as the
// fundamental, as it is measured where it stands out. Nothing when fewer than four partials stand
// out, or when they stray from that law by more than a real string's do (a bell, a bar, noise).
std::optional<double> StretchedFundamental(std::span<const float> samples, double rate, double approxHz);

}  // namespace sonavel
