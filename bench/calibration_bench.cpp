// The tuning of the embedded synthesizer before and after calibration, instrument by instrument, the
// CPU cost of a first rendering (empty cache) against a later one, and the speed of offline
// rendering as a multiple of real time. Instruments are numbered 1..128 as the tablature numbers
// them (General MIDI; the program byte is one less).
//
//   calibration_bench [INSTRUMENT...]   (1..128; the eight of the tuning target otherwise)
//   calibration_bench --all             (every instrument)
//   calibration_bench --render-only
//   calibration_bench --cold-warm       (only the CPU of a first rendering against a later one)
//   calibration_bench --lines-only      (only the line table)
//   calibration_bench --soundfont FILE  (the line table with that soundfont alone, measured as needed;
//                                        both FluidR3_GM and TimGM6mb otherwise)
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cstdlib>
#include <charconv>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "consort/memory_grid.h"
#include "consort/render_tablature.h"
#include "midi/devices/fluidsynth/calibration/calibration_store.h"
#include "midi/devices/fluidsynth/calibration/fundamental.h"
#include "midi/devices/fluidsynth/calibration/key_measurement.h"
#include "midi/devices/fluidsynth/calibration/mean_pitch.h"
#include "midi/devices/fluidsynth/calibration/synth_calibration.h"
#include "midi/devices/fluidsynth/fluid_renderer.h"

using namespace sonavel;

namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr const char* kOtherSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// The embedded synthesizer as the program renders with it (reverb and chorus on), keeping the sum
// of both channels in memory.
class MemorySynth : public OfflineSynth {
 public:
  // cache: where the measurements are kept (a folder of the bench's own, never the user's).
  MemorySynth(const std::string& soundfont, bool calibration, const std::filesystem::path& cache)
      : backend_(Options(soundfont, calibration, cache)), calibration_(calibration) {}
  int OutputCount() override { return backend_.OutputCount(); }
  int OpenDefault() override {
    const int result = backend_.OpenDefault();
    return result != 0 ? result : (backend_.WaitUntilLoaded() ? 0 : FluidSynthBackend::NoSynth);
  }
  void Send(std::uint32_t packed) override { backend_.Send(packed); }
  void Close() override {}
  void RenderUntil(std::int64_t timeUs) override {
    const auto due = std::size_t(std::llround(double(timeUs) * kRate / 1e6));
    if (due <= Audio.size()) return;
    const std::size_t n = due - Audio.size();
    left_.assign(n, 0.0f);
    right_.assign(n, 0.0f);
    for (std::size_t done = 0; done < n;) {
      const int slice = int(std::min<std::size_t>(n - done, 4096));
      backend_.Render(left_.data() + done, right_.data() + done, slice);
      done += std::size_t(slice);
    }
    for (std::size_t i = 0; i < n; ++i) Audio.push_back(left_[i] + right_[i]);
  }
  bool WantsKeys() const override { return calibration_; }
  void PrepareKeys(int program, const std::bitset<128>& keys) override { backend_.PrepareKeys(program, keys); }
  std::vector<float> Audio;
  static constexpr double kRate = 44100.0;

 private:
  static FluidSynthBackend::Options Options(const std::string& soundfont, bool calibration,
                                            const std::filesystem::path& cache) {
    FluidSynthBackend::Options o;
    o.CacheFolder = cache.string();
    o.SoundFont = soundfont;
    o.Audio = false;
    o.SampleRate = kRate;
    o.Calibration = calibration;
    return o;
  }
  FluidSynthBackend backend_;
  bool calibration_;
  std::vector<float> left_, right_;
};

MemoryGrid Line(const std::vector<std::string>& notes) {
  MemoryGrid grid(int(notes.size()), 2);
  for (int c = 0; c < int(notes.size()); ++c) {
    grid.SetCell(c, 0, "1");
    grid.SetCell(c, 1, notes[std::size_t(c)]);
  }
  return grid;
}

// C3, E3-1, G3, E3, A3-1, C4 as the notation writes them: against C3 the just third 5/4, the fifth 3/2, the
// Pythagorean third 81/64, the just sixth 5/3 and the octave.
const std::vector<std::string> kLine = {"C3", "E3-1", "G3", "E3", "A3-1", "C4"};
const int kLineKeys[] = {60, 64, 67, 64, 69, 72};
const double kLineCents[] = {0.0, 386.3137, 701.9550, 407.8200, 884.3587, 1200.0};

// The line moved by octaves (-1: C2 to C3, keys 48 to 60).
std::vector<std::string> LineInOctave(int octaves) {
  std::vector<std::string> line = kLine;
  for (auto& note : line)
    for (auto& c : note)
      if (c >= '0' && c <= '9') {
        c = char(c + octaves);
        break;
      }
  return line;
}

// The worst error of the intervals of the line: each note against the first, and each against the
// one before.
double WorstIntervalError(const std::vector<double>& cents) {
  double worst = 0.0;
  const auto consider = [&](std::size_t i, std::size_t j) {
    const double error = (cents[j] - cents[i]) - (kLineCents[j] - kLineCents[i]);
    if (std::abs(error) > std::abs(worst)) worst = error;
  };
  for (std::size_t j = 1; j < cents.size(); ++j) {
    consider(0, j);
    consider(j - 1, j);
  }
  return worst;
}

// Why an instrument is left out of the target, or measured otherwise (numbered 1-128).
struct Kind {
  int First, Last;
  const char* Why;
  bool Decaying;  // measured over the first second after the attack
};
const Kind kKinds[] = {
    {1, 3, "piano: struck strings, decaying, stretched partials", true},
    {4, 4, "honky-tonk piano: strings detuned on purpose (the power's mean is a convention)", true},
    {5, 8, "electric piano, harpsichord, clavinet: struck or plucked, decaying", true},
    {9, 16, "chromatic percussion: struck bars, bells, decaying and inharmonic", true},
    {22, 22, "accordion: reeds detuned on purpose (musette; the power's mean is a convention)", false},
    {25, 40, "guitars and basses: plucked, decaying", true},
    {46, 47, "pizzicato strings, harp: plucked, decaying", true},
    {48, 48, "timpani: struck membrane, decaying, weak fundamental", true},
    {49, 52, "string ensembles: many players detuned (the power's mean is a convention)", false},
    {53, 55, "choir and voices: many singers detuned (the power's mean is a convention)", false},
    {106, 109, "banjo, shamisen, koto, kalimba: plucked, decaying", true},
    {113, 119, "percussion (bells, agogo, steel drums, woodblock, taiko, toms, synth drum): unpitched or inharmonic", true},
    {120, 128, "effects (reverse cymbal, fret noise, breath, seashore, bird, telephone, helicopter, applause, gunshot): unpitched", false},
};
const Kind* KindOf(int instrument) {
  for (const auto& kind : kKinds)
    if (instrument >= kind.First && instrument <= kind.Last) return &kind;
  return nullptr;
}

// The worst interval error of the line in three octaves (keys 48 to 84), each note at six seconds
// and taken at its mean pitch: over five seconds of its sustain, or over the first second after its
// attack for an instrument that dies away.
double WorstLineError(const std::string& soundfont, int instrument, bool calibration, const std::filesystem::path& cache) {
  const Kind* kind = KindOf(instrument);
  const bool decaying = kind != nullptr && kind->Decaying;
  double worst = 0.0;
  for (const int octaves : {-1, 0, 1}) {
    MemorySynth synth(soundfont, calibration, cache);
    RenderSettings settings;
    settings.BeatMs = 6000;
    settings.Instrument = instrument;
    settings.Pythagorean = false;
    settings.TailUs = 0;
    RenderTablature(Line(LineInOctave(octaves)), settings, synth);
    const double rate = MemorySynth::kRate;
    std::vector<double> mean;
    for (std::size_t n = 0; n < kLine.size(); ++n) {
      const auto start = std::size_t((6.0 * double(n) + (decaying ? 0.1 : 0.5)) * rate);
      const auto length = std::size_t((decaying ? 1.0 : 5.0) * rate);
      if (start + length > synth.Audio.size()) return NAN;
      const double expected = EqualTemperedHz(kLineKeys[n] + 12 * octaves);
      const auto pitch = MeasureMeanPitch(std::span<const float>(synth.Audio).subspan(start, length), rate, expected);
      if (!pitch.Found()) return NAN;
      mean.push_back(CentsBetween(440.0, pitch.Hz));
    }
    const double error = WorstIntervalError(mean);
    if (std::abs(error) > std::abs(worst)) worst = error;
  }
  return worst;
}

void LineTable(const std::vector<int>& instruments, const std::vector<std::string>& soundfonts,
               const std::filesystem::path& cache) {
  std::printf("Worst interval error, in cents, of the line C3 E3-1 G3 E3 A3-1 C4 and of the same line an "
              "octave lower and higher (keys 48-84; each note against the first and against the one "
              "before), each note at its mean pitch over 5 s of sustain (decaying instruments: over the "
              "first second after the attack); instruments numbered 1-128 as in the tablature; target: "
              "within 2 cents (nan: no pitch found)\n");
  std::printf("%-10s", "instrument");
  for (const auto& font : soundfonts) std::printf(" %16s %8s", std::filesystem::path(font).stem().c_str(), "after");
  std::printf("  kind\n");
  for (int instrument : instruments) {
    std::printf("%-10d", instrument);
    for (const auto& font : soundfonts)
      std::printf(" %+16.3f %+8.3f", WorstLineError(font, instrument, false, cache),
                  WorstLineError(font, instrument, true, cache));
    const Kind* kind = KindOf(instrument);
    std::printf("  %s\n", kind != nullptr ? kind->Why : "sustained");
    std::fflush(stdout);
  }
}

double ProcessCpuSeconds() {
  timespec cpu{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
  return double(cpu.tv_sec) + 1e-9 * double(cpu.tv_nsec);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The CPU time (every thread of the process: measurements included) of rendering a line with an empty
// cache, then again with the cache as the first rendering left it. A rendering takes a few hundredths
// of a second, which a shared machine easily doubles: the medians of several rounds, each from an
// empty cache, are given.
void ColdAndWarm(const char* label, const std::string& soundfont, const std::vector<std::string>& notes,
                 int instrument, double target) {
  if (!std::filesystem::exists(soundfont)) {
    std::printf("%s: soundfont absent: %s\n", label, soundfont.c_str());
    return;
  }
  const auto cache = std::filesystem::temp_directory_path() / ("sonavel-bench-cache-" + std::to_string(::getpid()));
  constexpr int kRounds = 5;
  std::vector<double> cold, warm, ratio;
  for (int round = 0; round < kRounds; ++round) {
    std::filesystem::remove_all(cache);
    double cpu[2] = {0.0, 0.0};
    for (int run = 0; run < 2; ++run) {
      const double before = ProcessCpuSeconds();
      MemorySynth synth(soundfont, true, cache / "sonavel");
      RenderSettings settings;
      settings.BeatMs = 2000;
      settings.Instrument = instrument;
      settings.Pythagorean = false;
      RenderTablature(Line(notes), settings, synth);
      cpu[run] = ProcessCpuSeconds() - before;
    }
    cold.push_back(cpu[0]);
    warm.push_back(cpu[1]);
    ratio.push_back(cpu[0] / cpu[1]);
  }
  std::filesystem::remove_all(cache);
  std::printf("%s: %zu two-second notes on instrument %d, CPU cold %.3f s, warm %.3f s: cold/warm %.2f "
              "(target at most %.1f; medians of %d rounds)\n",
              label, notes.size(), instrument, Median(cold), Median(warm), Median(ratio), target, kRounds);
  std::fflush(stdout);
}

// A piece of about three minutes: 8 voices, columns of half a beat at 120 to the beat, chords,
// holds, silences and a glide every so often.
MemoryGrid Piece(int columns) {
  MemoryGrid grid(columns, 9);
  const char* notes[] = {"C3", "E3-1", "G3", "C4", "A3-1", "F3", "D3", "B3-1"};
  for (int c = 0; c < columns; ++c) {
    grid.SetCell(c, 0, "1/2");
    for (int v = 1; v <= 8; ++v) {
      std::string text = notes[(c + v * 3) % 8];
      if (v >= 4) text.back() = char('2' + v % 3);
      if ((c + v) % 7 == 3) text = "=";
      if ((c + v) % 11 == 5) text = "S";
      if ((c + v) % 13 == 6 && c + 1 < columns) text += "~";
      grid.SetCell(c, v, text);
    }
  }
  return grid;
}

void RenderSpeed() {
  const auto target = std::filesystem::temp_directory_path() / "sonavel-calibration-bench.wav";
  const auto piece = Piece(360);
  RenderSettings settings;
  settings.BeatMs = 500;
  settings.Instrument = 20;  // reed organ
  // A first rendering measures (or reads from the cache) the program and loads the soundfont into
  // the page cache; the second one is timed.
  const auto cache = std::filesystem::temp_directory_path() / ("sonavel-bench-speed-" + std::to_string(::getpid()));
  FluidWavRenderer::Options options;
  options.CacheFolder = cache.string();
  for (int run = 0; run < 2; ++run) {
    FluidWavRenderer synth(target, options);
    timespec cpu0{}, cpu1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
    const auto start = std::chrono::steady_clock::now();
    std::int64_t renderedUs = 0;
    RenderTablature(piece, settings, synth, {}, &renderedUs);
    synth.Finish();
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
    const double cpu = double(cpu1.tv_sec - cpu0.tv_sec) + 1e-9 * double(cpu1.tv_nsec - cpu0.tv_nsec);
    if (run == 1) {
      const double audio = double(renderedUs) / 1e6;
      std::printf("\nRender: 8 voices, %d columns, %.1f s of audio at 44100 Hz in %.2f s (soundfont load "
                  "included), %s\n",
                  piece.ColCount(), audio, spent, synth.CalibrationOn() ? "calibrated" : "uncalibrated");
      std::printf("CPU time of the rendering thread %.2f s (the machine is shared: wall time depends on load)\n", cpu);
      std::printf("render speed %.1fx real time (wall), %.1fx (CPU)\n", audio / spent, audio / cpu);
    }
  }
  std::filesystem::remove(target);
  std::filesystem::remove_all(cache);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> instruments;
  bool renderOnly = false;
  bool coldWarmOnly = false;
  bool linesOnly = false;
  std::string soundfont = kSoundFont;
  for (int i = 1; i < argc; ++i) {
    int n = -1;
    const std::string_view arg = argv[i];
    if (arg == "--soundfont" && i + 1 < argc) {
      soundfont = argv[++i];
      continue;
    }
    if (arg == "--render-only") renderOnly = true;
    if (arg == "--cold-warm") coldWarmOnly = true;
    if (arg == "--lines-only") linesOnly = true;
    if (arg == "--all")
      for (int k = 1; k <= 128; ++k) instruments.push_back(k);
    if (std::from_chars(arg.data(), arg.data() + arg.size(), n).ec == std::errc() && n >= 1 && n <= 128)
      instruments.push_back(n);
  }
  if (instruments.empty()) instruments = {1, 17, 20, 21, 57, 69, 72, 74};
  if (!renderOnly) {
    if (!coldWarmOnly) {
      // Both soundfonts unless one is named; one without shipped measurements is measured as
      // needed, into a cache of the bench's own rather than the user's.
      const auto cache = std::filesystem::temp_directory_path() / ("sonavel-bench-lines-" + std::to_string(::getpid()));
      std::vector<std::string> fonts = {soundfont};
      if (soundfont == kSoundFont && std::filesystem::exists(kOtherSoundFont)) fonts.push_back(kOtherSoundFont);
      LineTable(instruments, fonts, cache / "sonavel");
      std::filesystem::remove_all(cache);
    }
    if (linesOnly) return 0;
    std::printf("\n");
    ColdAndWarm("default soundfont", kSoundFont, kLine, 20, 1.3);
    ColdAndWarm("TimGM6mb (--soundfont)", kOtherSoundFont, {"C3", "E3-1", "G3", "E3", "A3-1"}, 20, 2.0);
  }
  if (!coldWarmOnly) RenderSpeed();
  return 0;
}
