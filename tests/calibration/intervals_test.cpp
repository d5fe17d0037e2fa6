// Proof by measure: intervals played through the calibrated synthesizer, with the bends that the MIDI
// output sends, sound within half a cent of their exact ratios.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "midi/devices/calibration/calibration_store.h"
#include "midi/devices/calibration/key_measurement.h"
#include "midi/devices/calibration/synth_calibration.h"
#include "midi/tmidi.h"
#include "notation/cellule.h"
#include "notation/tuning.h"

namespace sonavel {
namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr double kRate = 44100.0;

// Plays into an offline synthesizer and corrects it, as the embedded output does.
class CalibratedOffline : public MidiBackend {
 public:
  CalibratedOffline(OfflineFluid& synth, std::shared_ptr<CalibrationStore> store)
      : synth_(synth), calibration_(synth.Synth(), std::move(store)) {}
  int OutputCount() override { return 1; }
  int OpenDefault() override { return 0; }
  void Close() override {}
  void Send(std::uint32_t packed) override {
    fluid_synth_t* s = synth_.Synth();
    const int status = int(packed & 0xFF), d1 = int((packed >> 8) & 0x7F), d2 = int((packed >> 16) & 0x7F);
    const int channel = status & 0x0F;
    switch (status & 0xF0) {
      case 0x90: fluid_synth_noteon(s, channel, d1, d2); break;
      case 0xB0: fluid_synth_cc(s, channel, d1, d2); break;
      case 0xC0: fluid_synth_program_change(s, channel, d1); break;
      case 0xE0: fluid_synth_pitch_bend(s, channel, ExactFluidBend(d1 | (d2 << 7))); break;
      default: break;
    }
    calibration_.Observe(packed);
  }

 private:
  OfflineFluid& synth_;
  SynthCalibration calibration_;
};

// The cells of one voice, parsed from left to right as the syntax check does.
std::vector<TCellule> ParseVoice(const std::vector<std::string>& texts, bool pythagorean) {
  std::vector<TCellule> cells;
  cells.reserve(texts.size());
  for (int c = 0; c < int(texts.size()); ++c) {
    cells.emplace_back(c == 0 ? nullptr : &cells.back(), 1, c);
    cells.back().Parse(texts[std::size_t(c)], cells.back().Prev, pythagorean);
  }
  return cells;
}

class CalibratedIntervals : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() {
    if (!std::filesystem::exists(kSoundFont)) return;
    measuring = new OfflineFluid(kSoundFont, kRate, false);
    playing = new OfflineFluid(kSoundFont, kRate, false);
  }
  static void TearDownTestSuite() {
    delete measuring;
    delete playing;
    measuring = playing = nullptr;
  }
  static OfflineFluid* measuring;
  static OfflineFluid* playing;
};
OfflineFluid* CalibratedIntervals::measuring = nullptr;
OfflineFluid* CalibratedIntervals::playing = nullptr;

// Plays the line on channel 1, one second a note, and gives the fundamental of each note in cents
// relative to A4 = 440 Hz.
std::vector<double> SoundedCents(OfflineFluid& synth, int program, const std::vector<std::string>& line,
                                 bool pythagorean, std::shared_ptr<CalibrationStore> store) {
  fluid_synth_system_reset(synth.Synth());
  auto* backend = new CalibratedOffline(synth, std::move(store));
  TMidi midi{std::unique_ptr<MidiBackend>(backend)};
  midi.OpenDevice();
  midi.ProgramChange(1, program + 1);
  std::vector<double> cents;
  for (const auto& cell : ParseVoice(line, pythagorean)) {
    midi.AllNotesOff(1);
    midi.NoteOn(1, cell.PitchClass, OctaveByte(cell.SoundingOctave()), cell.Velocity, cell.Deviation);
    std::vector<float> audio;
    synth.RenderMono(std::size_t(1.1 * kRate), audio);
    const double expected = EqualTemperedHz(int(cell.Key()));
    PitchSearch search;
    search.MinHz = expected / 1.2;
    search.MaxHz = expected * 1.2;
    const auto estimate =
        EstimateFundamental(std::span<const float>(audio).subspan(std::size_t(0.35 * kRate)), kRate, search);
    EXPECT_TRUE(estimate.Reliable()) << "program " << program << ": " << VerdictName(estimate.Verdict);
    cents.push_back(CentsBetween(440.0, estimate.Hz));
  }
  midi.CloseDevice();
  return cents;
}

TEST_P(CalibratedIntervals, JustAndPythagoreanIntervalsWithinHalfACent) {
  if (measuring == nullptr || !measuring->Ok()) GTEST_SKIP() << "soundfont absent: " << kSoundFont;
  const int program = GetParam();
  // Only the keys played are measured: C3 (60), E3 (64), G3 (67).
  ProgramErrors errors;
  for (int key : {60, 64, 67}) {
    errors.Keys[std::size_t(key)] = MeasureKey(*measuring, program, key);
    ASSERT_TRUE(errors.Keys[std::size_t(key)].Reliable) << "program " << program << " key " << key;
  }
  auto store = std::make_shared<CalibrationStore>(kSoundFont, std::filesystem::path());
  store->Provide(program, errors);

  const auto just = SoundedCents(*playing, program, {"C3", "E3-1", "G3", "E3"}, false, store);
  ASSERT_EQ(just.size(), 4u);
  struct Interval {
    const char* Name;
    double Sounded;
    double Exact;
  };
  const auto pythagorean = SoundedCents(*playing, program, {"C3", "E3-1"}, true, store);
  ASSERT_EQ(pythagorean.size(), 2u);
  const Interval intervals[] = {
      {"just third C3 E3-1", just[1] - just[0], 1200.0 * std::log2(5.0 / 4.0)},
      {"fifth C3 G3", just[2] - just[0], 1200.0 * std::log2(3.0 / 2.0)},
      {"comma E3-1 E3", just[3] - just[1], 1200.0 * std::log2(81.0 / 80.0)},
      {"Pythagorean third C3 E3", pythagorean[1] - pythagorean[0], 1200.0 * std::log2(81.0 / 64.0)},
  };
  for (const auto& interval : intervals) {
    RecordProperty(interval.Name, std::to_string(interval.Sounded - interval.Exact));
    EXPECT_NEAR(interval.Sounded, interval.Exact, 0.5) << "program " << program << ", " << interval.Name;
  }
  // Each note, not only the intervals, sounds where the notation puts it (C3 is 905.865 cents below A3).
  EXPECT_NEAR(just[0], -905.865, 0.5) << "program " << program;
}

// Reed organ, harmonica, trombone and muted trumpet: steady tones that the calibration corrects.
INSTANTIATE_TEST_SUITE_P(Programs, CalibratedIntervals, ::testing::Values(20, 22, 57, 59));

}  // namespace
}  // namespace sonavel

namespace sonavel {
namespace {

// The setting switches the correction at once, and the programs sent while it was off are known.
TEST(SynthCalibrationSwitch, OffAndOnAgainFollowsThePrograms) {
  if (!std::filesystem::exists(kSoundFont)) GTEST_SKIP() << "soundfont absent: " << kSoundFont;
  OfflineFluid synth(kSoundFont, kRate, false);
  ASSERT_TRUE(synth.Ok());
  auto store = std::make_shared<CalibrationStore>(kSoundFont, std::filesystem::path());
  ProgramErrors errors;
  errors.Keys[60] = {true, 3.0};
  store->Provide(20, errors);
  store->Provide(0, errors);

  SynthCalibration calibration(synth.Synth(), nullptr);
  fluid_synth_program_change(synth.Synth(), 2, 20);
  calibration.Observe(0xC2u | (20u << 8));  // channel 3, program 21, while off
  EXPECT_FALSE(calibration.Enabled());
  EXPECT_FALSE(calibration.Corrected(2));

  calibration.SetStore(store);
  EXPECT_TRUE(calibration.Corrected(2));
  EXPECT_TRUE(calibration.Corrected(0));  // program 0, as every channel starts
  calibration.SetStore(nullptr);
  for (int channel = 0; channel < 16; ++channel) EXPECT_FALSE(calibration.Corrected(channel)) << channel;
  calibration.SetStore(store);
  EXPECT_TRUE(calibration.Corrected(2));
  // A program not measured yet leaves its channel raw.
  fluid_synth_program_change(synth.Synth(), 2, 5);
  calibration.Observe(0xC2u | (5u << 8));
  EXPECT_FALSE(calibration.Corrected(2));
}

}  // namespace
}  // namespace sonavel
