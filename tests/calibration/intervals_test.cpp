// Proof by measure: a just line played through the calibrated synthesizer, with the bends that the
// MIDI output sends, sounds every interval within half a cent of its exact ratio, on layered and
// wobbling instruments too. Instruments are numbered as the tablature numbers them, 1..128 (General
// MIDI), one more than the program byte.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "midi/devices/fluidsynth/calibration/calibration_store.h"
#include "midi/devices/fluidsynth/calibration/key_measurement.h"
#include "midi/devices/fluidsynth/calibration/mean_pitch.h"
#include "midi/devices/fluidsynth/calibration/synth_calibration.h"
#include "midi/devices/fluidsynth/calibration/voice_layers.h"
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
      case 0x90:
        fluid_synth_noteon(s, channel, d1, d2);
        calibration_.NoteStarted(channel, d1, d2);
        break;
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

// C3, E3-1, G3, E3, A3-1, C4 as the notation writes them: the just third 5/4, the fifth 3/2, the
// Pythagorean third 81/64, the just sixth 5/3 and the octave, each against C3.
const std::vector<std::string> kLine = {"C3", "E3-1", "G3", "E3", "A3-1", "C4"};
const double kExactCents[] = {0.0, 1200.0 * std::log2(5.0 / 4.0), 1200.0 * std::log2(3.0 / 2.0),
                              1200.0 * std::log2(81.0 / 64.0), 1200.0 * std::log2(5.0 / 3.0), 1200.0};

// Plays the line on channel 1, six seconds a note, and gives each note's pitch in cents from A4 =
// 440 Hz: its mean pitch over five seconds of its sustain (decaying: over its first second after
// the attack), as the ear hears it.
std::vector<double> PlayLine(OfflineFluid& synth, int instrument, std::shared_ptr<CalibrationStore> store,
                             bool decaying = false) {
  fluid_synth_system_reset(synth.Synth());
  auto* backend = new CalibratedOffline(synth, std::move(store));
  TMidi midi{std::unique_ptr<MidiBackend>(backend)};
  midi.OpenDevice();
  midi.ProgramChange(1, instrument);
  std::vector<double> cents;
  for (const auto& cell : ParseVoice(kLine, false)) {
    midi.AllNotesOff(1);
    midi.NoteOn(1, cell.PitchClass, OctaveByte(cell.SoundingOctave()), cell.Velocity, cell.Deviation);
    std::vector<float> audio;
    synth.RenderMono(std::size_t(6.0 * kRate), audio);
    const double expected = EqualTemperedHz(int(cell.Key()));
    // A note that dies away is heard over its first second after the attack; a sustained one
    // over five seconds of its sustain.
    const auto pitch = MeasureMeanPitch(std::span<const float>(audio).subspan(std::size_t((decaying ? 0.1 : 0.5) * kRate),
                                                                              std::size_t((decaying ? 1.0 : 5.0) * kRate)),
                                        kRate, expected);
    cents.push_back(pitch.Found() ? CentsBetween(440.0, pitch.Hz) : NAN);
  }
  midi.CloseDevice();
  return cents;
}

// The worst error of an interval between any two notes of the line.
double WorstIntervalError(const std::vector<double>& cents) {
  double worst = 0.0;
  // A note without a pitch fails the line.
  for (const double c : cents)
    if (std::isnan(c)) return NAN;
  for (std::size_t i = 0; i < cents.size(); ++i)
    for (std::size_t j = i + 1; j < cents.size(); ++j) {
      const double error = (cents[j] - cents[i]) - (kExactCents[j] - kExactCents[i]);
      if (std::abs(error) > std::abs(worst)) worst = error;
    }
  return worst;
}

class CalibratedIntervals : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() {
    if (!std::filesystem::exists(kSoundFont)) return;
    playing = new OfflineFluid(kSoundFont, kRate, false);
    // The measurements the program ships with, where the program finds them beside its sources;
    // the keys they would lack are measured.
    store = std::make_shared<CalibrationStore>(
        kSoundFont, CalibrationStore::Folders{{}, std::filesystem::path(SONAVEL_SHIPPED_CALIBRATION)});
  }
  static void TearDownTestSuite() {
    delete playing;
    playing = nullptr;
    store.reset();
  }
  static OfflineFluid* playing;
  static std::shared_ptr<CalibrationStore> store;
};
OfflineFluid* CalibratedIntervals::playing = nullptr;
std::shared_ptr<CalibrationStore> CalibratedIntervals::store;

TEST_P(CalibratedIntervals, EveryIntervalOfAJustLineWithinHalfACent) {
  if (playing == nullptr || !playing->Ok()) GTEST_SKIP() << "soundfont absent: " << kSoundFont;
  const int instrument = GetParam();
  KeySet keys;
  for (int key : {60, 64, 67, 69, 72}) keys.set(std::size_t(key));
  store->WaitKeys(instrument - 1, keys);
  const bool piano = instrument == 1;  // struck strings: they die away
  const auto cents = PlayLine(*playing, instrument, store, piano);
  ASSERT_EQ(cents.size(), kLine.size());
  for (std::size_t i = 1; i < cents.size(); ++i)
    RecordProperty(kLine[0] + "-" + kLine[i], std::to_string(cents[i] - cents[0] - kExactCents[i]));
  EXPECT_LT(std::abs(WorstIntervalError(cents)), 0.5) << "instrument " << instrument;
}

// Church and drawbar organs, flute and piano (layered, wobbling, inharmonic), reed organ, trumpet,
// oboe, clarinet.
INSTANTIATE_TEST_SUITE_P(Instruments, CalibratedIntervals, ::testing::Values(20, 17, 74, 1, 21, 57, 69, 72));

// The same line without the correction misses on the church organ by far more: the proof above
// measures something.
TEST(CalibratedIntervalsBefore, TheChurchOrganIsOutOfTuneUncorrected) {
  if (!std::filesystem::exists(kSoundFont)) GTEST_SKIP() << "soundfont absent: " << kSoundFont;
  OfflineFluid synth(kSoundFont, kRate, false);
  EXPECT_GT(std::abs(WorstIntervalError(PlayLine(synth, 20, nullptr))), 3.0);

}

}  // namespace
}  // namespace sonavel

namespace sonavel {
namespace {

// Each layer of a new note is retuned by its own error; a layer not measured, and every voice of a
// corrected channel, gets the half cent that the fraction vibrato takes back; notes already
// sounding, other keys and channels without measurements are left alone.
TEST(SynthCalibrationNoteStarted, RetunesEachLayerOfTheNewNoteOnly) {
  if (!std::filesystem::exists(kSoundFont)) GTEST_SKIP() << "soundfont absent: " << kSoundFont;
  OfflineFluid synth(kSoundFont, kRate, false);
  ASSERT_TRUE(synth.Ok());
  fluid_synth_t* s = synth.Synth();
  // Piano (instrument 1): two layers a note, a stereo pair.
  fluid_synth_program_change(s, 0, 0);
  fluid_synth_noteon(s, 0, 60, 63);
  fluid_voice_t* voices[8];
  ASSERT_EQ(NewNoteVoices(s, 0, 60, voices, 8), 2);
  const std::uint32_t left = VoiceSignature(voices[0]), right = VoiceSignature(voices[1]);
  ASSERT_NE(left, right);
  const float fine0 = fluid_voice_gen_get(voices[0], GEN_FINETUNE);
  const float fine1 = fluid_voice_gen_get(voices[1], GEN_FINETUNE);
  fluid_synth_all_sounds_off(s, -1);
  std::vector<float> flush;
  synth.RenderMono(64, flush);

  ProgramErrors errors;
  KeyError& key = errors.Keys[60];
  key.Reliable = true;
  key.Refusal = KeyRefusal::None;
  key.LayerCount = 2;
  key.Layers[0] = {left, true, 3.25f};
  key.Layers[1] = {right ^ 1u, true, -7.0f};  // not this note's layer: left alone
  auto store = std::make_shared<CalibrationStore>(kSoundFont, CalibrationStore::Folders{});
  store->WaitReady();
  store->Provide(0, errors);
  SynthCalibration calibration(s, store);
  calibration.Observe(0xC0u);  // program 1 on channel 1

  fluid_synth_noteon(s, 0, 60, 63);
  fluid_voice_t* older[8];
  ASSERT_EQ(NewNoteVoices(s, 0, 60, older, 8), 2);
  calibration.NoteStarted(0, 60, 63);
  EXPECT_FLOAT_EQ(fluid_voice_gen_get(older[0], GEN_FINETUNE), fine0 + FractionDitherCents - 3.25f);
  EXPECT_FLOAT_EQ(fluid_voice_gen_get(older[1], GEN_FINETUNE), fine1 + FractionDitherCents);

  // The same key again while the first note still sounds: only the new voices move.
  fluid_synth_noteon(s, 0, 60, 63);
  fluid_voice_t* newer[8];
  ASSERT_EQ(NewNoteVoices(s, 0, 60, newer, 8), 2);
  ASSERT_NE(newer[0], older[0]);
  calibration.NoteStarted(0, 60, 63);
  EXPECT_FLOAT_EQ(fluid_voice_gen_get(older[0], GEN_FINETUNE), fine0 + FractionDitherCents - 3.25f);
  EXPECT_FLOAT_EQ(fluid_voice_gen_get(newer[0], GEN_FINETUNE), fine0 + FractionDitherCents - 3.25f);

  // Channel 2 plays a program with no measurement: nothing changes.
  fluid_synth_program_change(s, 1, 5);
  calibration.Observe(0xC1u | (5u << 8));
  fluid_synth_noteon(s, 1, 60, 63);
  fluid_voice_t* other[8];
  const int count = NewNoteVoices(s, 1, 60, other, 8);
  ASSERT_GT(count, 0);
  const float before = fluid_voice_gen_get(other[0], GEN_FINETUNE);
  calibration.NoteStarted(1, 60, 63);
  EXPECT_FLOAT_EQ(fluid_voice_gen_get(other[0], GEN_FINETUNE), before);
  EXPECT_FALSE(calibration.Corrected(1));
  EXPECT_TRUE(calibration.Corrected(0));
}

// On a corrected channel a slow pitch LFO (the clarinet's, five cents at 0.7 Hz) is held still, so
// that notes struck at different moments do not drift apart; a vibrato at a player's rate (the
// whistle's, 19 cents at 5 Hz) and the other effects of the LFOs stay; an uncorrected channel keeps
// everything.
TEST(SynthCalibrationNoteStarted, HoldsASlowPitchWobbleButKeepsAVibrato) {
  if (!std::filesystem::exists(kSoundFont)) GTEST_SKIP() << "soundfont absent: " << kSoundFont;
  OfflineFluid synth(kSoundFont, kRate, false);
  ASSERT_TRUE(synth.Ok());
  fluid_synth_t* s = synth.Synth();
  auto store = std::make_shared<CalibrationStore>(kSoundFont, CalibrationStore::Folders{});
  store->WaitReady();
  struct Case {
    int Program;
    bool Corrected;
    bool WobbleLeft;
  };
  for (const Case c : {Case{71, true, false}, Case{78, true, true}, Case{71, false, true}}) {
    SCOPED_TRACE(c.Program);
    fluid_synth_system_reset(s);
    if (c.Corrected) store->Provide(c.Program, ProgramErrors{});
    SynthCalibration calibration(s, c.Corrected ? store : nullptr);
    fluid_synth_program_change(s, 0, c.Program);
    calibration.Observe(0xC0u | (unsigned(c.Program) << 8));
    fluid_synth_noteon(s, 0, 60, 100);
    calibration.NoteStarted(0, 60, 100);
    fluid_voice_t* voices[8];
    const int count = NewNoteVoices(s, 0, 60, voices, 8);
    ASSERT_GT(count, 0);
    for (int i = 0; i < count; ++i) {
      const float depth = fluid_voice_gen_get(voices[i], GEN_MODLFOTOPITCH);
      EXPECT_EQ(depth != 0.0f, c.WobbleLeft) << "voice " << i << " depth " << depth;
      if (c.Program == 78) {
        EXPECT_FLOAT_EQ(depth, 19.0f);
      }
    }
    fluid_synth_all_sounds_off(s, -1);
    std::vector<float> flush;
    synth.RenderMono(64, flush);
  }
}

// The setting switches the correction at once, and the programs sent while it was off are known.
TEST(SynthCalibrationSwitch, OffAndOnAgainFollowsThePrograms) {
  if (!std::filesystem::exists(kSoundFont)) GTEST_SKIP() << "soundfont absent: " << kSoundFont;
  OfflineFluid synth(kSoundFont, kRate, false);
  ASSERT_TRUE(synth.Ok());
  auto store = std::make_shared<CalibrationStore>(kSoundFont, CalibrationStore::Folders{});
  store->WaitReady();
  ProgramErrors errors;
  errors.Keys[60].Reliable = true;
  errors.Keys[60].Cents = 3.0;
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

// Asking the store for measurements may wait for its measuring thread: that is done where the
// messages are sent, never where the synthesizer applies them (the audio thread). A key sent before
// it is measured goes ahead of the rest of its program.
TEST(SynthCalibrationRequests, AskedWhereMessagesAreSentNeverWhereTheyAreApplied) {
  constexpr const char* kOtherFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
  if (!std::filesystem::exists(kOtherFont)) GTEST_SKIP() << "soundfont absent: " << kOtherFont;
  OfflineFluid synth(kOtherFont, kRate, false);
  ASSERT_TRUE(synth.Ok());
  auto store = std::make_shared<CalibrationStore>(kOtherFont, CalibrationStore::Folders{});
  store->WaitReady();
  SynthCalibration calibration(synth.Synth(), store);
  const std::uint32_t organ = 0xC0u | (19u << 8), e4 = 0x90u | (64u << 8) | (63u << 16);

  fluid_synth_program_change(synth.Synth(), 0, 19);
  calibration.Observe(organ);
  calibration.Observe(e4);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(store->MeasuredKeys(), 0) << "applying asks for nothing";
  EXPECT_EQ(store->Find(19), nullptr);

  // Sent: the whole program is asked for, the key played first.
  calibration.AskFor(organ);
  calibration.AskFor(e4);
  std::shared_ptr<const ProgramErrors> errors;
  for (int i = 0; i < 6000 && !(errors && errors->Keys[64].Measured()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    errors = store->Find(19);
  }
  ASSERT_TRUE(errors && errors->Keys[64].Measured());
  EXPECT_LT(errors->MeasuredCount(), 40) << "key 64 before the keys below it";
  // Applied once measured, and never by waiting for the store.
  calibration.Refresh();
  EXPECT_TRUE(calibration.Corrected(0));
}

}  // namespace
}  // namespace sonavel
