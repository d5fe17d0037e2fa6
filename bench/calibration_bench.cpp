// The tuning of the embedded synthesizer before and after calibration, key by key over 36..96, and
// the speed of offline rendering as a multiple of real time.
//
//   calibration_bench [PROGRAM...]     (General MIDI programs 0..127; a default set otherwise)
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "consort/render_tablature.h"
#include "midi/devices/calibration/calibration_store.h"
#include "midi/devices/calibration/key_measurement.h"
#include "midi/devices/calibration/synth_calibration.h"
#include "midi/devices/fluid_renderer.h"
#include "notation/memory_grid.h"

using namespace sonavel;

namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr int kFirstKey = 36;
constexpr int kLastKey = 96;

// The sounded error of key, bent by bendCents, on a synthesizer whose channel 0 is already set up;
// the voices' own vibrato is stilled, the calibration's fraction vibrato kept.
std::optional<double> SoundedError(OfflineFluid& synth, int key, double bendCents, float vibrato) {
  fluid_synth_t* s = synth.Synth();
  const int bend = int(std::lround(bendCents * 40.96)) + 8192;
  fluid_synth_pitch_bend(s, 0, ExactFluidBend(bend));
  fluid_synth_noteon(s, 0, key, MeasureVelocity);
  fluid_voice_t* voices[64] = {};
  fluid_synth_get_voicelist(s, voices, 64, -1);
  for (fluid_voice_t* v : voices) {
    if (v == nullptr) break;
    fluid_voice_gen_set(v, GEN_VIBLFOTOPITCH, vibrato);
    fluid_voice_gen_set(v, GEN_MODLFOTOPITCH, 0.0f);
    fluid_voice_update_param(v, GEN_VIBLFOTOPITCH);
    fluid_voice_update_param(v, GEN_MODLFOTOPITCH);
  }
  std::vector<float> audio;
  synth.RenderMono(std::size_t(1.1 * synth.Rate()), audio);
  fluid_synth_all_sounds_off(s, -1);
  const double expected = EqualTemperedHz(key) * std::exp2(double(bend - 8192) * 200.0 / 8192.0 / 1200.0);
  PitchSearch search;
  search.MinHz = expected / 1.2;
  search.MaxHz = expected * 1.2;
  const auto estimate = EstimateFundamental(
      std::span<const float>(audio).subspan(std::size_t(0.35 * synth.Rate())), synth.Rate(), search);
  if (!estimate.Reliable()) return std::nullopt;
  return CentsBetween(expected, estimate.Hz);
}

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
              "max |after| bent", "keys after");
  for (int program : programs) {
    const auto errors = MeasureProgram(measuring, program, kFirstKey, kLastKey);
    auto store = std::make_shared<CalibrationStore>(kSoundFont, std::filesystem::path());
    store->Provide(program, errors);
    fluid_synth_system_reset(playing.Synth());
    SynthCalibration calibration(playing.Synth(), store);
    fluid_synth_program_change(playing.Synth(), 0, program);
    calibration.Observe(0xC0u | (std::uint32_t(program) << 8));
    double before = 0.0, after = 0.0, afterBent = 0.0;
    int after0Count = 0, bentCount = 0;
    for (int key = kFirstKey; key <= kLastKey; ++key) {
      const auto& k = errors.Keys[std::size_t(key)];
      if (!k.Reliable) continue;
      before = std::max(before, std::abs(k.Cents));
      if (const auto e = SoundedError(playing, key, 0.0, FractionDitherCents)) {
        after = std::max(after, std::abs(*e));
        ++after0Count;
      }
      // A bend between -50 and +50 cents, different for every key.
      const double bend = double((key * 37) % 101) - 50.0;
      if (const auto e = SoundedError(playing, key, bend, FractionDitherCents)) {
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
    const auto start = std::chrono::steady_clock::now();
    std::int64_t renderedUs = 0;
    RenderTablature(piece, settings, synth, {}, &renderedUs);
    synth.Finish();
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (run == 1) {
      const double audio = double(renderedUs) / 1e6;
      std::printf("\nRender: 8 voices, %d columns, %.1f s of audio at 44100 Hz in %.2f s (soundfont load "
                  "included), %s\n",
                  piece.ColCount(), audio, spent, synth.CalibrationOn() ? "calibrated" : "uncalibrated");
      std::printf("render speed %.1fx real time\n", audio / spent);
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
  if (programs.empty()) programs = {0, 19, 20, 22, 48, 57, 59, 71, 73};
  TuningTable(programs);
  RenderSpeed();
  return 0;
}
