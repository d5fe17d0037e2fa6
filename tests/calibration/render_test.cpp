// Offline rendering: the engine's messages reach the synthesizer at their playback times, the WAV
// file is written whole or not at all, and the command-line tool renders a file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <csignal>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "consort/memory_grid.h"
#include "consort/render_tablature.h"
#include "midi/devices/fluidsynth/calibration/calibration_cache.h"
#include "midi/devices/fluidsynth/calibration/fundamental.h"
#include "midi/devices/fluidsynth/calibration/mean_pitch.h"
#include "midi/devices/fluidsynth/fluid_renderer.h"
#include "midi/devices/fluidsynth/output_limiter.h"
#include "files/limits.h"
#include "midi/wav_file.h"
#include "tests/app/cli_runner.h"
#include "tests/support/temp_folder.h"

namespace sonavel {
namespace {

namespace fs = std::filesystem;

// Keeps every message with the audio position it was sent at.
class RecordingSynth : public OfflineSynth {
 public:
  struct Event {
    std::int64_t TimeUs;
    std::uint32_t Packed;
  };
  int OutputCount() override { return 1; }
  int OpenDefault() override { return 0; }
  void Close() override {}
  void Send(std::uint32_t packed) override { Events.push_back({RenderedUs, packed}); }
  void RenderUntil(std::int64_t timeUs) override {
    EXPECT_GE(timeUs, RenderedUs) << "audio asked for backwards";
    RenderedUs = std::max(RenderedUs, timeUs);
  }
  void PrepareProgram(int program) override { Prepared = program; }
  bool Expect(std::int64_t durationUs) override {
    ExpectedUs = durationUs;
    RenderedBeforeExpect = RenderedUs;
    return durationUs <= LongestUs;
  }
  bool WantsKeys() const override { return AsksForKeys; }
  void PrepareKeys(int program, const std::bitset<128>& keys) override {
    KeysProgram = program;
    Keys = keys;
    KeysAfterEvents = int(Events.size());
  }

  std::vector<Event> Of(std::uint8_t statusKind, int channel) const {
    std::vector<Event> found;
    for (const auto& e : Events)
      if ((e.Packed & 0xF0) == statusKind && int(e.Packed & 0x0F) == channel - 1) found.push_back(e);
    return found;
  }
  std::int64_t RenderedUs = 0;
  std::int64_t ExpectedUs = -1;
  std::int64_t RenderedBeforeExpect = -1;
  std::int64_t LongestUs = INT64_MAX;  // Expect refuses more
  int Prepared = -1;
  bool AsksForKeys = false;
  int KeysProgram = -1;
  int KeysAfterEvents = -1;
  std::bitset<128> Keys;
  std::vector<Event> Events;
};

MemoryGrid Grid(const std::vector<std::vector<std::string>>& rows) {
  MemoryGrid grid(int(rows[0].size()), int(rows.size()));
  for (std::size_t r = 0; r < rows.size(); ++r) grid.SetRow(int(r), rows[r]);
  return grid;
}

TEST(RenderTablature, ColumnsSoundAtTheirIdealOnsetsThenStopAndTail) {
  const auto grid = Grid({{"1", "1/2", "3/2", "1"}, {"C3", "E3-1", "S", "G3"}, {"A3", "=", "=", "S"}});
  RenderSettings settings;
  settings.BeatMs = 500;
  settings.Instrument = 20;
  settings.TailUs = 1'000'000;
  RecordingSynth synth;
  std::int64_t rendered = 0;
  ASSERT_TRUE(RenderTablature(grid, settings, synth, {}, &rendered));
  EXPECT_EQ(synth.Prepared, 19);

  std::vector<std::int64_t> onsets;
  for (const auto& e : synth.Of(0x90, 1)) onsets.push_back(e.TimeUs);
  EXPECT_EQ(onsets, (std::vector<std::int64_t>{0, 500'000, 1'500'000}));
  // Voice 2 is struck once and held: no note-on after the first column.
  EXPECT_EQ(synth.Of(0x90, 2).size(), 1u);
  // The silence of voice 1 at 750 ms is an all-notes-off and nothing else.
  const auto offs = synth.Of(0xB0, 1);
  EXPECT_TRUE(std::any_of(offs.begin(), offs.end(), [](auto& e) { return e.TimeUs == 750'000; }));
  // The instrument went to both voice channels before the first note.
  for (int channel : {1, 2}) {
    const auto programs = synth.Of(0xC0, channel);
    ASSERT_FALSE(programs.empty());
    EXPECT_EQ((programs.back().Packed >> 8) & 0x7F, 19u);
    EXPECT_EQ(programs.back().TimeUs, 0);
  }
  // Playing stops at the end of the last column (2 s), then the tail is rendered.
  const auto& last = synth.Of(0xB0, 16);
  ASSERT_FALSE(last.empty());
  EXPECT_EQ(last[last.size() - 2].TimeUs, 2'000'000);  // the stop's, before the closing one
  EXPECT_EQ(rendered, 3'000'000);
  EXPECT_EQ(synth.RenderedUs, 3'000'000);
}

// A synthesizer that corrects its tuning learns every key the piece plays once it is open and
// before the first note, and only once: the piece sounds exactly as without.
TEST(RenderTablature, TheKeysOfThePieceAreKnownBeforeItsFirstNote) {
  const auto grid = Grid({{"1", "1", "1"}, {"C3", "E3-1", "G3~"}, {"C4", "S", "="}});
  RenderSettings settings;
  settings.Instrument = 20;
  RecordingSynth plain;
  ASSERT_TRUE(RenderTablature(grid, settings, plain));
  EXPECT_EQ(plain.KeysProgram, -1);

  RecordingSynth synth;
  synth.AsksForKeys = true;
  ASSERT_TRUE(RenderTablature(grid, settings, synth));
  EXPECT_EQ(synth.KeysProgram, 19);
  std::bitset<128> expected;
  for (int key : {60, 64, 67, 72}) expected.set(std::size_t(key));
  EXPECT_EQ(synth.Keys, expected);
  ASSERT_GE(synth.KeysAfterEvents, 0);
  for (int i = 0; i < synth.KeysAfterEvents; ++i) EXPECT_NE(synth.Events[std::size_t(i)].Packed & 0xF0, 0x90u) << i;
  ASSERT_EQ(synth.Events.size(), plain.Events.size());
  for (std::size_t i = 0; i < synth.Events.size(); ++i) {
    EXPECT_EQ(synth.Events[i].Packed, plain.Events[i].Packed) << i;
    EXPECT_EQ(synth.Events[i].TimeUs, plain.Events[i].TimeUs) << i;
  }
}

TEST(RenderTablature, GlidesMoveAtTheWirePace) {
  const auto grid = Grid({{"1", "1"}, {"A3~", "A3+1"}});
  RenderSettings settings;
  settings.BeatMs = 500;
  settings.GlissStep = 0.07;
  RecordingSynth synth;
  ASSERT_TRUE(RenderTablature(grid, settings, synth));
  std::vector<RecordingSynth::Event> glide;
  for (const auto& e : synth.Of(0xE0, 1))
    if (e.TimeUs >= 500'000) glide.push_back(e);
  // 308 steps then the target, one bend every 0.96 ms of wire time from the column's onset.
  ASSERT_EQ(glide.size(), 309u);
  for (std::size_t i = 0; i < glide.size(); ++i) EXPECT_EQ(glide[i].TimeUs, 500'000 + std::int64_t(i) * 960) << i;
}

TEST(RenderTablature, MutedVoicesStayQuietAndTheSourceIsUntouched) {
  auto grid = Grid({{"1", "1"}, {"C3", "D3"}, {"E3", "F3"}});
  RenderSettings settings;
  settings.Mute[2] = true;
  settings.GlissStep = 0.0;
  RecordingSynth synth;
  ASSERT_TRUE(RenderTablature(grid, settings, synth));
  EXPECT_EQ(synth.Of(0x90, 1).size(), 2u);
  EXPECT_TRUE(synth.Of(0x90, 2).empty());
  EXPECT_EQ(grid.Cell(1, 2), "F3");
  EXPECT_EQ(grid.Object(0, 1), nullptr);  // the rendering parsed a copy
}

TEST(RenderTablature, ProgressRisesToOneAndCanStopTheRendering) {
  std::vector<std::string> durations(40, "1"), voice(40, "C3");
  const auto grid = Grid({durations, voice});
  RenderSettings settings;
  settings.BeatMs = 100;
  std::vector<double> seen;
  RecordingSynth whole;
  ASSERT_TRUE(RenderTablature(grid, settings, whole, [&](double done) {
    seen.push_back(done);
    return true;
  }));
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), 1.0);

  RecordingSynth stopped;
  int calls = 0;
  std::int64_t rendered = -1;
  // The pass that weighs the piece before any audio reports no share of it: stopped after it.
  EXPECT_FALSE(RenderTablature(grid, settings, stopped, [&](double done) { return done == 0.0 || ++calls < 5; },
                               &rendered));
  EXPECT_EQ(calls, 5);
  EXPECT_LT(stopped.Of(0x90, 1).size(), 40u);
  EXPECT_LT(rendered, 4'000'000);
  // Stopping still silences every channel.
  EXPECT_FALSE(stopped.Of(0xB0, 16).empty());
}

// A glide sounds on past a column of no duration: the length told before any audio counts every
// glide, so that a piece of many such columns is refused before a byte is computed.
TEST(RenderTablature, TheLengthIsWeighedBeforeAnyAudio) {
  std::vector<std::string> durations, voice;
  for (int i = 0; i < 200; ++i) {
    durations.push_back("0");
    voice.push_back(i % 2 == 0 ? "C3~" : "G3~");
  }
  durations.push_back("1");
  voice.push_back("C3");
  const auto grid = Grid({durations, voice});
  RenderSettings settings;
  settings.BeatMs = 500;
  settings.TailUs = 1'000'000;
  RecordingSynth synth;
  std::int64_t rendered = 0;
  ASSERT_TRUE(RenderTablature(grid, settings, synth, {}, &rendered));
  EXPECT_EQ(synth.RenderedBeforeExpect, 0);
  // Far beyond the one beat and the tail that the columns' lengths add up to.
  EXPECT_GT(rendered, 3 * 1'500'000);
  EXPECT_GE(synth.ExpectedUs, rendered);

  RecordingSynth small;
  small.LongestUs = 3'000'000;  // more than the columns and the tail, less than the glides
  EXPECT_FALSE(RenderTablature(grid, settings, small));
  EXPECT_EQ(small.RenderedUs, 0);
}

using testing::ReadAll;

fs::path TempPath(const std::string& name) {
  return fs::temp_directory_path() / ("sonavel-render-" + std::to_string(::getpid()) + "-" + name);
}

TEST(WavFile, HeaderAndSamplesAreLittleEndian16BitStereo) {
  const auto h = WavHeader(44100, 10);
  ASSERT_EQ(h.size(), 44u);
  const auto u32 = [&](std::size_t at) {
    return std::uint32_t(std::uint8_t(h[at])) | std::uint32_t(std::uint8_t(h[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(h[at + 2])) << 16 | std::uint32_t(std::uint8_t(h[at + 3])) << 24;
  };
  EXPECT_EQ(std::string(h.data(), 4), "RIFF");
  EXPECT_EQ(u32(4), 36u + 40u);
  EXPECT_EQ(std::string(h.data() + 8, 8), "WAVEfmt ");
  EXPECT_EQ(u32(16), 16u);
  EXPECT_EQ(u32(20), 1u | (2u << 16));  // PCM, 2 channels
  EXPECT_EQ(u32(24), 44100u);
  EXPECT_EQ(u32(28), 44100u * 4);
  EXPECT_EQ(u32(32), 4u | (16u << 16));  // 4 bytes a frame, 16 bits
  EXPECT_EQ(std::string(h.data() + 36, 4), "data");
  EXPECT_EQ(u32(40), 40u);

  const struct {
    float In;
    std::int16_t Out;
  } samples[] = {{0.0f, 0}, {1.0f, 32767}, {-1.0f, -32767}, {2.5f, 32767}, {-7.0f, -32767},
                 {0.5f, 16384}, {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const auto& s : samples) EXPECT_EQ(PcmSample(s.In), s.Out) << s.In;
}

TEST(WavFile, TheTargetIsReplacedOnlyByAFinishedFile) {
  const auto target = TempPath("atomic.wav");
  std::ofstream(target) << "previous";
  {
    WavFileWriter writer(target, 8000);
    ASSERT_TRUE(writer.Ok());
    const float left[] = {0.5f, -0.5f, 0.0f}, right[] = {1.0f, 0.0f, -1.0f};
    writer.Write(left, right, 3);
    EXPECT_EQ(ReadAll(target), "previous");  // nothing changes before Finish
    ASSERT_TRUE(writer.Finish());
  }
  const auto bytes = ReadAll(target);
  ASSERT_EQ(bytes.size(), 44u + 12u);
  EXPECT_EQ(bytes.substr(0, 44), std::string(WavHeader(8000, 3).data(), 44));
  EXPECT_EQ(std::uint8_t(bytes[44]) | std::uint8_t(bytes[45]) << 8, 16384);  // left 0.5
  EXPECT_EQ(std::uint8_t(bytes[46]) | std::uint8_t(bytes[47]) << 8, 32767);  // right 1.0
  EXPECT_FALSE(fs::exists(target.string() + ".tmp"));

  {
    WavFileWriter interrupted(target, 8000);
    const float zero[] = {0.0f};
    interrupted.Write(zero, zero, 1);
  }  // never finished
  EXPECT_EQ(ReadAll(target), bytes);
  EXPECT_FALSE(fs::exists(target.string() + ".tmp"));
  fs::remove(target);

  {
    // Normalized: the peak becomes -1 dB whatever the level rendered; nothing left beside the file.
    WavFileWriter quiet(target, 8000, /*normalize=*/true);
    const float left[] = {0.05f, -0.1f}, right[] = {0.025f, 0.0f};
    quiet.Write(left, right, 2);
    ASSERT_TRUE(quiet.Finish());
  }
  const auto normalized = ReadAll(target);
  ASSERT_EQ(normalized.size(), 44u + 8u);
  EXPECT_EQ(std::int16_t(std::uint8_t(normalized[48]) | std::uint8_t(normalized[49]) << 8),
            PcmSample(-WavFileWriter::NormalPeak));
  EXPECT_EQ(std::int16_t(std::uint8_t(normalized[44]) | std::uint8_t(normalized[45]) << 8),
            PcmSample(WavFileWriter::NormalPeak / 2));
  for (const char* rest : {".tmp", ".f32.tmp"}) EXPECT_FALSE(fs::exists(target.string() + rest));
  fs::remove(target);

  WavFileWriter nowhere("/nonexistent/folder/out.wav", 44100);
  EXPECT_FALSE(nowhere.Ok());
  EXPECT_NE(Text(nowhere.Failure()).find("/nonexistent/folder/out.wav"), std::string::npos);
  EXPECT_FALSE(nowhere.Finish());
}

// A folder of its own, so that anything left beside a file is seen.
using testing::TempFolder;

// The WAV file goes through the program's one writer: no fixed temporary name that could be a
// user's file or another rendering's, links written through, streams written into.
TEST(WavFile, WritesThroughTheOneWriterOfFiles) {
  TempFolder folder;
  const float left[] = {0.5f, -0.5f}, right[] = {0.25f, 0.0f};
  // Files a user happens to have under the names the writer once used.
  for (const char* name : {"out.wav.tmp", "out.wav.f32.tmp"}) std::ofstream(folder / name) << "mine";
  std::ofstream(folder / "real.wav") << "previous";
  fs::create_symlink("real.wav", folder / "link.wav");
  for (const char* name : {"out.wav", "link.wav"}) {
    for (bool normalize : {false, true}) {
      WavFileWriter writer(folder / name, 8000, normalize);
      writer.Write(left, right, 2);
      ASSERT_TRUE(writer.Finish()) << Text(writer.Failure());
    }
  }
  EXPECT_EQ(ReadAll(folder / "out.wav.tmp"), "mine");
  EXPECT_EQ(ReadAll(folder / "out.wav.f32.tmp"), "mine");
  EXPECT_TRUE(fs::is_symlink(folder / "link.wav"));
  EXPECT_EQ(ReadAll(folder / "real.wav").size(), 44u + 8u);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"link.wav", "out.wav", "out.wav.f32.tmp", "out.wav.tmp", "real.wav"}));

  for (bool normalize : {false, true}) {
    WavFileWriter writer("/dev/null", 8000, normalize);
    writer.Write(left, right, 2);
    EXPECT_TRUE(writer.Finish()) << Text(writer.Failure());
  }
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// The length is known before the rendering starts: a file that a WAV cannot hold is refused then,
// before any audio is computed or any disk filled.
TEST(WavFile, ALengthBeyondWhatAWavHoldsIsRefusedBeforeAnyAudio) {
  TempFolder folder;
  std::ofstream(folder / "out.wav") << "previous";
  for (bool normalize : {false, true}) {
    WavFileWriter writer(folder / "out.wav", 44100, normalize);
    EXPECT_TRUE(writer.Expect(44100ull * 60));
    EXPECT_FALSE(writer.Expect(MaxWavDataBytes / 4 + 1));
    EXPECT_EQ(writer.Failure(), Message{MessageId::WavTooLarge});
    EXPECT_EQ(Text(writer.Failure()), "Le fichier audio dépasserait 4 Go");
    EXPECT_FALSE(writer.Finish());
  }
  EXPECT_EQ(ReadAll(folder / "out.wav"), "previous");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.wav"});
}

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

TEST(FluidWavRenderer, RendersATablatureIntoASoundingFile) {
  if (!fs::exists(kSoundFont)) GTEST_SKIP() << "soundfont absent: " << kSoundFont;
  const auto target = TempPath("tablature.wav");
  FluidWavRenderer::Options options;
  options.SampleRate = 22050;
  options.Calibration = false;  // the calibration has its own tests; this one stays fast
  FluidWavRenderer synth(target, options);
  ASSERT_TRUE(synth.Ok()) << Text(synth.Failure());
  RenderSettings settings;
  settings.BeatMs = 250;
  settings.TailUs = 500'000;
  ASSERT_TRUE(RenderTablature(Grid({{"1", "1"}, {"C3", "G3"}, {"E3-1", "="}}), settings, synth));
  ASSERT_TRUE(synth.Finish()) << Text(synth.Failure());
  EXPECT_EQ(synth.Frames(), 22050u);  // 0.5 s of columns, 0.5 s of tail
  const auto bytes = ReadAll(target);
  ASSERT_EQ(bytes.size(), 44u + 4u * 22050u);
  int loudest = 0;
  for (std::size_t i = 44; i + 1 < bytes.size(); i += 2)
    loudest = std::max(loudest, std::abs(int(std::int16_t(std::uint8_t(bytes[i]) | std::uint8_t(bytes[i + 1]) << 8))));
  // At the level it sounds live: not normalized, heard well above a whisper, never clipped.
  EXPECT_GT(loudest, PcmSample(0.05f));
  EXPECT_LE(loudest, PcmSample(OutputLimiter::Ceiling));
  fs::remove(target);
}

// One line through the embedded synthesizer with each tuning method: the same pitches in the same
// columns, within what the synthesizer resolves (it plays whole cents: a method's fraction may fall on
// either side of one).
TEST(FluidWavRenderer, EveryTuningMethodSoundsTheSamePitchesAtTheSameTimes) {
  if (!fs::exists(kSoundFont)) GTEST_SKIP() << "soundfont absent: " << kSoundFont;
  const std::vector<std::vector<std::string>> line = {{"1", "1", "1", "1"}, {"A3", "C4#-1", "E4+1", "G4-1"}};
  constexpr int kRate = 22050;
  constexpr std::int32_t kBeatMs = 1500;
  // The exact pitches, from A3: the key's sample may be off by a few cents, the same for every method.
  const double exact[] = {440.0, 440.0 * 5.0 / 4.0, 440.0 * 3.0 / 2.0 * 81.0 / 80.0, 440.0 * 16.0 / 9.0 * 80.0 / 81.0};
  std::vector<std::vector<double>> heard;
  for (const TuningMethod method : {TuningMethod::Bend, TuningMethod::Mpe, TuningMethod::Mts, TuningMethod::Mts1}) {
    SCOPED_TRACE(std::string(TuningMethodName(method)));
    const auto target = TempPath(std::string(TuningMethodName(method)) + ".wav");
    FluidWavRenderer::Options options;
    options.SampleRate = kRate;
    options.Calibration = false;  // the raw synthesizer: what differs is the method alone
    FluidWavRenderer synth(target, options);
    ASSERT_TRUE(synth.Ok()) << Text(synth.Failure());
    RenderSettings settings;
    settings.BeatMs = kBeatMs;
    settings.Instrument = 20;  // an organ: a steady pitch
    settings.TailUs = 100'000;
    settings.Tuning.Method = method;
    ASSERT_TRUE(RenderTablature(Grid(line), settings, synth));
    ASSERT_TRUE(synth.Finish()) << Text(synth.Failure());
    const std::string bytes = testing::ReadAll(target);
    fs::remove(target);
    std::vector<float> mono;
    for (std::size_t i = 44; i + 3 < bytes.size(); i += 4) {
      const auto left = std::int16_t(std::uint8_t(bytes[i]) | std::uint8_t(bytes[i + 1]) << 8);
      const auto right = std::int16_t(std::uint8_t(bytes[i + 2]) | std::uint8_t(bytes[i + 3]) << 8);
      mono.push_back(float(left + right) / 65536.0f);
    }
    std::vector<double> pitches;
    for (std::size_t column = 0; column < line[1].size(); ++column) {
      // The middle of the column, away from the attack and the release.
      const std::size_t from = (column * kBeatMs + 300) * kRate / 1000, to = (column * kBeatMs + 1400) * kRate / 1000;
      ASSERT_LE(to, mono.size());
      const SpectralPeak peak =
          PeakNear(std::span<const float>(mono).subspan(from, to - from), kRate, exact[column] / 1.04, exact[column] * 1.04);
      ASSERT_GT(peak.Hz, 0.0) << "column " << column;
      pitches.push_back(peak.Hz);
    }
    heard.push_back(pitches);
  }
  for (std::size_t m = 0; m < heard.size(); ++m) {
    for (std::size_t c = 0; c < heard[m].size(); ++c) {
      EXPECT_NEAR(1200.0 * std::log2(heard[m][c] / heard[0][c]), 0.0, 1.2) << "method " << m << " column " << c;
      EXPECT_NEAR(1200.0 * std::log2(heard[m][c] / exact[c]), 0.0, 15.0) << "method " << m << " column " << c;
    }
  }
}

// The diapason moves the whole rendering: A3 sounds at the diapason, within half a cent by its mean
// pitch, whether it stays on its key (432, 446 Hz) or moves to another (415, 466 Hz). A reed organ:
// one steady line per layer, so that the measure is the synthesizer's and not the sample's wobble.
TEST(FluidWavRenderer, TheDiapasonMovesA3) {
  if (!fs::exists(kSoundFont)) GTEST_SKIP() << "soundfont absent: " << kSoundFont;
  constexpr int kRate = 44100;
  const auto renderA3 = [](double diapason) {
    const auto target = TempPath("diapason.wav");
    FluidWavRenderer::Options options;
    options.SoundFont = kSoundFont;
    FluidWavRenderer synth(target, options);
    EXPECT_TRUE(synth.Ok()) << Text(synth.Failure());
    RenderSettings settings;
    settings.BeatMs = 4000;
    settings.Instrument = 21;
    settings.TailUs = 100'000;
    settings.Tuning.DiapasonHz = diapason;
    EXPECT_TRUE(RenderTablature(Grid({{"1"}, {"A3"}}), settings, synth));
    EXPECT_TRUE(synth.Finish()) << Text(synth.Failure());
    const std::string bytes = testing::ReadAll(target);
    fs::remove(target);
    std::vector<float> mono;
    for (std::size_t i = 44; i + 3 < bytes.size(); i += 4) {
      const auto left = std::int16_t(std::uint8_t(bytes[i]) | std::uint8_t(bytes[i + 1]) << 8);
      const auto right = std::int16_t(std::uint8_t(bytes[i + 2]) | std::uint8_t(bytes[i + 3]) << 8);
      mono.push_back(float(left + right) / 65536.0f);
    }
    if (mono.size() < std::size_t(kRate) * 4) return 0.0;
    const auto pitch = MeasureMeanPitch(std::span<const float>(mono).subspan(kRate / 2, kRate * 3), kRate, diapason);
    return pitch.Found() ? pitch.Hz : 0.0;
  };
  for (const double diapason : {415.0, 432.0, 440.0, 446.0, 466.0}) {
    const double heard = renderA3(diapason);
    ASSERT_GT(heard, 0.0) << diapason;
    EXPECT_NEAR(CentsBetween(diapason, heard), 0.0, 0.5) << diapason;
  }
}

// Whether a first rendering may have to measure the instrument: only with the correction on, for a
// soundfont whose measurements are neither shipped nor in the cache.
TEST(FluidWavRenderer, NeedsMeasurementFollowsTheSettingTheShippedMeasurementsAndTheCache) {
  constexpr const char* kOtherFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
  if (!fs::exists(kSoundFont) || !fs::exists(kOtherFont)) GTEST_SKIP() << "soundfonts absent";
  const auto folder = TempPath("cache");
  const auto cache = folder / "sonavel";
  fs::create_directories(cache);
  const auto target = TempPath("measure.wav");
  FluidWavRenderer::Options on;
  on.SoundFont = kOtherFont;
  on.CacheFolder = cache.string();
  FluidWavRenderer::Options off = on;
  off.Calibration = false;
  FluidWavRenderer::Options forbidden = on;
  forbidden.CalibrationAllowed = false;
  FluidWavRenderer::Options shipped = on;
  shipped.SoundFont = kSoundFont;

  EXPECT_TRUE(FluidWavRenderer(target, on).NeedsMeasurement(0));
  EXPECT_FALSE(FluidWavRenderer(target, off).NeedsMeasurement(0));
  EXPECT_FALSE(FluidWavRenderer(target, shipped).NeedsMeasurement(19));
  EXPECT_FALSE(FluidWavRenderer(target, forbidden).NeedsMeasurement(0));

  // Program 19 whole in the cache: measured already, program 0 still not.
  const auto font = SoundfontIdentity::Of(kOtherFont);
  ASSERT_TRUE(font);
  ProgramTable table;
  auto whole = std::make_shared<ProgramErrors>();
  for (auto& key : whole->Keys) key.Refusal = KeyRefusal::Silent;
  table[19] = whole;
  ASSERT_TRUE(SaveCalibrationFile(CacheFileFor(cache, "TimGM6mb", *font), *font, table).Ok());
  FluidWavRenderer synth(target, on);
  EXPECT_FALSE(synth.NeedsMeasurement(19));
  EXPECT_TRUE(synth.NeedsMeasurement(0));
  // Without a cache folder, nothing measured before is known.
  FluidWavRenderer::Options memoryOnly = on;
  memoryOnly.CacheFolder.clear();
  EXPECT_TRUE(FluidWavRenderer(target, memoryOnly).NeedsMeasurement(19));
  EXPECT_FALSE(fs::exists(target));
  fs::remove_all(folder);
}

testing::CliRun Cli(std::vector<std::string> args) {
  args.insert(args.begin(), "render");
  return testing::Cli(args, "", "SONAVEL_CALIBRATION=0");
}

TEST(RenderCommand, WritesTheWavOrSaysWhyNot) {
  const auto example = fs::path(SONAVEL_EXAMPLES) / "cadence-parfaite.snv";
  const auto out = TempPath("cli.wav");
  const std::string in = example.string();
  const struct {
    std::vector<std::string> Args;
    std::string ErrStart;
  } bad[] = {
      {{}, "Usage : sonavel-cli render"},
      {{in}, "Usage : sonavel-cli render"},
      {{in, out.string(), "--rate", "12"},
       "sonavel-cli: valeur refusée pour --rate : « 12 » (un nombre entier de 8000 à 192000 est attendu)"},
      {{in, out.string(), "--instrument", "0"},
       "sonavel-cli: valeur refusée pour --instrument : « 0 » (un nombre entier de 1 à 128 est attendu)"},
      {{"/nonexistent/air.snv", out.string()}, "sonavel-cli: Ne peut ouvrir le fichier"},
      {{in, "/nonexistent/dir/x.wav"}, "sonavel-cli: Ne peut créer le fichier"},
      {{in, out.string(), "--soundfont"}, "Argument invalide : --soundfont"},
      {{in, out.string(), "--soundfont", "/nonexistent/gm.sf2"}, "sonavel-cli: Ne peut charger la banque de sons /nonexistent/gm.sf2 : fichier ou dossier introuvable"},
  };
  for (const auto& c : bad) {
    const auto run = Cli(c.Args);
    const std::string shown = c.Args.empty() ? std::string("(none)") : c.Args.back();
    EXPECT_EQ(run.Status, 2) << shown;
    EXPECT_EQ(run.Err.rfind(c.ErrStart, 0), 0u) << shown << " -> " << run.Err;
    EXPECT_FALSE(fs::exists(out)) << shown;
  }
  if (!fs::exists(kSoundFont)) GTEST_SKIP() << "soundfont absent: " << kSoundFont;
  const auto run = Cli({in, out.string(), "--rate", "22050", "--pythagorean"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Out.find("sans calibrage"), std::string::npos) << run.Out;
  const auto bytes = ReadAll(out);
  ASSERT_GT(bytes.size(), 44u + 4u * 22050u);
  EXPECT_EQ(bytes.substr(0, 44), std::string(WavHeader(22050, (bytes.size() - 44) / 4).data(), 44));
  fs::remove(out);
}

// A tablature longer than a WAV file can hold is refused at once; the one written for it by write
// plays 600,000 beats.
TEST(RenderCommand, ATablatureTooLongForAWavIsRefusedBeforeRendering) {
  if (!fs::exists(kSoundFont)) GTEST_SKIP() << "soundfont absent: " << kSoundFont;
  TempFolder folder;
  const std::string tablature = (folder / "long.snv").string();
  ASSERT_EQ(testing::Cli({"write", tablature}, "600000\nC\n").Status, 0);
  const auto run = Cli({tablature, (folder / "long.wav").string()});
  EXPECT_EQ(run.Status, 2);
  EXPECT_EQ(run.Err, "sonavel-cli: Le fichier audio dépasserait 4 Go\n");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"long.snv"});
}

// SIGINT or SIGTERM in the middle of a rendering: the command stops, says so, and leaves nothing.
TEST(RenderCommand, AnInterruptedRenderingLeavesNothing) {
  if (!fs::exists(kSoundFont)) GTEST_SKIP() << "soundfont absent: " << kSoundFont;
  for (const int signal : {SIGINT, SIGTERM}) {
    TempFolder folder;
    const std::string tablature = (folder / "long.snv").string();
    ASSERT_EQ(testing::Cli({"write", tablature}, "1000\nC\n").Status, 0);
    const std::string wav = (folder / "long.wav").string();
    const std::string err = (folder / "err.txt").string();
    const pid_t child = ::fork();
    if (child == 0) {
      std::freopen(err.c_str(), "w", stderr);
      std::freopen("/dev/null", "w", stdout);
      ::setenv("SONAVEL_CALIBRATION", "0", 1);
      ::execl(SONAVEL_CLI, SONAVEL_CLI, "render", tablature.c_str(), wav.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Waits until the rendering has begun writing beside the target.
    for (int i = 0; i < 200 && folder.Names().size() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ::kill(child, signal);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << signal;
    EXPECT_EQ(WEXITSTATUS(status), 2) << signal;
    EXPECT_EQ(ReadAll(err), "sonavel-cli: rendu interrompu, " + wav + " n'a pas été modifié\n");
    fs::remove(err);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"long.snv"}) << signal;
  }
}

}  // namespace
}  // namespace sonavel
