// The tuning of the embedded synthesizer before and after calibration, key by key over 36..96, and
// the speed of offline rendering as a multiple of real time.
//
//   calibration_bench [PROGRAM...]     (General MIDI programs 0..127; a default set otherwise)
//   calibration_bench --render-only
#include <algorithm>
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
#include "midi/devices/calibration/calibration_store.h"
#include "midi/devices/calibration/key_measurement.h"
#include "midi/devices/calibration/synth_calibration.h"
#include "midi/devices/fluid_renderer.h"

using namespace sonavel;

namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr int kFirstKey = 36;
constexpr int kLastKey = 96;

void TuningTable(const std::vector<int>& programs) {
  OfflineFluid measuring(kSoundFont, 44100.0, false);
  OfflineFluid playing(kSoundFont, 44100.0, false);
  if (!measuring.Ok() || !playing.Ok()) {
    std::printf("soundfont absent: %s\n", kSoundFont);
    return;
  }
  std::printf("Residual pitch error over keys %d-%d, velocity %d, vibrato stilled (cents)\n", kFirstKey,
              kLastKey, MeasureVelocity + 1);
  std::printf("%-8s %9s %14s %16s %17s %14s\n", "program", "measured", "max |before|", "max |after| 0",
              "max |after| bent", "keys after 0/bent");
  for (int program : programs) {
    const auto errors = MeasureProgram(measuring, program, kFirstKey, kLastKey);
    const auto tuning = CorrectedKeyPitches(errors);
    double before = 0.0, after = 0.0, afterBent = 0.0;
    int after0Count = 0, bentCount = 0;
    for (int key = kFirstKey; key <= kLastKey; ++key) {
      const auto& k = errors.Keys[std::size_t(key)];
      if (!k.Reliable) continue;
      before = std::max(before, std::abs(k.Cents));
      if (const auto e = SoundedCents(playing, program, key, {0.0, &tuning})) {
        after = std::max(after, std::abs(*e));
        ++after0Count;
      }
      // A bend between -50 and +50 cents, different for every key.
      const double bend = double((key * 37) % 101) - 50.0;
      if (const auto e = SoundedCents(playing, program, key, {bend, &tuning})) {
        afterBent = std::max(afterBent, std::abs(*e));
        ++bentCount;
      }
    }
    std::printf("%-8d %5d/%-3d %14.3f %16.3f %17.3f %8d/%d\n", program, errors.ReliableCount(),
                kLastKey - kFirstKey + 1, before, after, afterBent, after0Count, bentCount);
    std::fflush(stdout);
  }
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
  for (int run = 0; run < 2; ++run) {
    FluidWavRenderer synth(target, {});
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
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> programs;
  for (int i = 1; i < argc; ++i) {
    int p = -1;
    const std::string_view arg = argv[i];
    if (std::from_chars(arg.data(), arg.data() + arg.size(), p).ec == std::errc() && p >= 0 && p <= 127)
      programs.push_back(p);
  }
  const bool renderOnly = argc > 1 && std::string_view(argv[1]) == "--render-only";
  if (programs.empty()) programs = {0, 19, 20, 22, 48, 57, 59, 71, 73};
  if (!renderOnly) TuningTable(programs);
  RenderSpeed();
  return 0;
}
