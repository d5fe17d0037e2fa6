// Keys of the default soundfont that die away or whose first partial is too weak to stand out are
// measured and corrected; only what sounds nothing, or nothing with a pitch, is refused; and the keys
// whose sustain the shipped measurements hold are measured as before.
#include "midi/devices/fluidsynth/calibration/key_measurement.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include <cctype>
#include <cmath>
#include <string>
#include <filesystem>
#include <map>
#include <span>

#include "midi/devices/fluidsynth/calibration/calibration_cache.h"
#include "midi/devices/fluidsynth/calibration/mean_pitch.h"
#include "midi/devices/fluidsynth/calibration/synth_calibration.h"
#include "midi/devices/fluidsynth/calibration/voice_layers.h"
#include "midi/devices/fluidsynth/calibration/zone_layers.h"

namespace sonavel {
namespace {

constexpr const char* kSoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

class KeyMeasurement : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::filesystem::exists(kSoundFont)) synth = new OfflineFluid(kSoundFont, 44100.0, false, OfflineFluid::Samples::OnDemand);
  }
  static void TearDownTestSuite() {
    delete synth;
    synth = nullptr;
  }
  void SetUp() override {
    if (synth == nullptr || !synth->Ok()) GTEST_SKIP() << "soundfont absent: " << kSoundFont;
  }
  static OfflineFluid* synth;
};
OfflineFluid* KeyMeasurement::synth = nullptr;

// A key of a program, named for the test's output. Each case of a table runs in a process of its
// own (a measurement renders seconds of audio): the cases of one table are spread over the cores.
struct KeyCase {
  const char* Name;
  int Program, Key;
  KeyRefusal Expected = KeyRefusal::None;
};
std::string CaseName(const ::testing::TestParamInfo<KeyCase>& info) {
  std::string name;
  for (const char* c = info.param.Name; *c != '\0'; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
    else if (!name.empty() && name.back() != '_') name += '_';
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

class KeyMeasurementCase : public KeyMeasurement, public ::testing::WithParamInterface<KeyCase> {};

// Programs are one less than the General MIDI instrument.
class NotesThatDieAwayOrStretchTheirPartials : public KeyMeasurementCase {};

TEST_P(NotesThatDieAwayOrStretchTheirPartials, AreCorrectedToTheirExactPitch) {
  const KeyCase& c = GetParam();
  const auto key = MeasureKey(*synth, c.Program, c.Key);
  ASSERT_TRUE(key.Reliable) << c.Name << ": " << RefusalName(key.Refusal);
  EXPECT_EQ(key.Refusal, KeyRefusal::None) << c.Name;
  // Corrected as it plays, the note sounds its exact pitch: what it sounds, where it sounds.
  ProgramErrors errors;
  errors.Keys[std::size_t(c.Key)] = key;
  const auto sounded = SoundedCents(*synth, c.Program, c.Key, {0.0, &errors});
  ASSERT_TRUE(sounded) << c.Name;
  EXPECT_NEAR(*sounded, 0.0, 0.3) << c.Name << " (measured " << key.Cents << " cents off)";
}

INSTANTIATE_TEST_SUITE_P(KeyMeasurement, NotesThatDieAwayOrStretchTheirPartials,
                         ::testing::Values(KeyCase{"piano, treble: gone within half a second", 0, 100},
                                           KeyCase{"piano, top key", 0, 108},
                                           KeyCase{"piano, lowest A: no first partial, stretched partials", 0, 21},
                                           KeyCase{"marimba, high", 12, 100}, KeyCase{"xylophone", 13, 90},
                                           KeyCase{"guitar harmonics: two octaves above the key", 31, 60}),
                         CaseName);

// A section of strings at G3 sounds many players over some sixty cents, the loudest of them 29 cents
// flat of the rest: corrected by that one player the section went a quarter of a tone sharp. It is
// corrected by its mean pitch, and then sounds it.
TEST_F(KeyMeasurement, ASectionOfPlayersIsCorrectedToItsMeanPitch) {
  const auto key = MeasureKey(*synth, 48, 67);
  ASSERT_TRUE(key.Reliable) << RefusalName(key.Refusal);
  EXPECT_LT(std::abs(key.Cents), 15.0) << "not by its loudest player";
  ProgramErrors errors;
  errors.Keys[67] = key;
  const auto sounded = SoundedCents(*synth, 48, 67, {0.0, &errors});
  ASSERT_TRUE(sounded);
  EXPECT_NEAR(*sounded, 0.0, 1.0) << "measured " << key.Cents;
}

// A vibrato whose sidebands outweigh its carrier, reeds detuned against each other: the strongest
// line is a sideband or one reed, 15 to 20 cents from what is heard. Corrected by the mean pitch,
// the note sounds its key.
TEST_F(KeyMeasurement, WideVibratosAndDetunedReedsAreCorrectedToTheirMeanPitch) {
  const struct {
    const char* Name;
    int Program, Key;
  } cases[] = {
      {"violin, C4", 40, 72},
      {"viola, G3", 41, 67},
      {"viola, C4", 41, 72},
      {"accordion, C3", 21, 60},
  };
  for (const auto& c : cases) {
    const auto key = MeasureKey(*synth, c.Program, c.Key);
    ASSERT_TRUE(key.Reliable) << c.Name << ": " << RefusalName(key.Refusal);
    // Played through the correction as a calibrated channel plays it, the note's mean pitch read
    // here from the synthesizer's output, the preset's LFOs held back beyond the note.
    ProgramErrors errors;
    errors.Keys[std::size_t(c.Key)] = key;
    fluid_synth_t* s = synth->Synth();
    fluid_synth_system_reset(s);
    fluid_synth_program_change(s, 0, c.Program);
    fluid_synth_set_gen(s, 0, GEN_MODLFODELAY, 17000.0f);
    fluid_synth_set_gen(s, 0, GEN_VIBLFOTOPITCH, FractionDitherCents);
    fluid_synth_noteon(s, 0, c.Key, MeasureVelocity);
    RetuneNewVoices(s, 0, c.Key, errors, FractionDitherCents);
    std::vector<float> audio;
    synth->RenderMono(std::size_t(5.5 * 44100), audio);
    fluid_synth_all_sounds_off(s, -1);
    const auto pitch = MeasureMeanPitch(std::span<const float>(audio).subspan(22050), 44100.0, EqualTemperedHz(c.Key));
    ASSERT_TRUE(pitch.Found()) << c.Name;
    EXPECT_NEAR(CentsBetween(EqualTemperedHz(c.Key), pitch.Hz), 0.0, 0.3) << c.Name << " (measured " << key.Cents << " cents off)";
  }
}

// A struck or plucked note is heard over its first second after the attack, its fading tail drifting
// away from that: corrected as it plays, its mean pitch there is its key, whatever the tail sounds.
TEST_F(KeyMeasurement, ANoteThatDiesAwayIsCorrectedOverItsFirstSecond) {
  const struct {
    const char* Name;
    int Program, Key;
  } cases[] = {
      {"piano, C3", 0, 48},
      {"piano, C4", 0, 60},
      {"piano, C5", 0, 72},
      {"nylon guitar, E3", 24, 52},
      {"vibraphone, C4", 11, 60},
  };
  for (const auto& c : cases) {
    const auto key = MeasureKey(*synth, c.Program, c.Key);
    ASSERT_TRUE(key.Reliable) << c.Name << ": " << RefusalName(key.Refusal);
    ProgramErrors errors;
    errors.Keys[std::size_t(c.Key)] = key;
    fluid_synth_t* s = synth->Synth();
    fluid_synth_system_reset(s);
    fluid_synth_program_change(s, 0, c.Program);
    fluid_synth_set_gen(s, 0, GEN_MODLFODELAY, 17000.0f);
    fluid_synth_set_gen(s, 0, GEN_VIBLFOTOPITCH, FractionDitherCents);
    fluid_synth_noteon(s, 0, c.Key, MeasureVelocity);
    RetuneNewVoices(s, 0, c.Key, errors, FractionDitherCents);
    std::vector<float> audio;
    synth->RenderMono(std::size_t(1.1 * 44100), audio);
    fluid_synth_all_sounds_off(s, -1);
    const auto pitch = MeasureMeanPitch(std::span<const float>(audio).subspan(4410), 44100.0, EqualTemperedHz(c.Key));
    ASSERT_TRUE(pitch.Found()) << c.Name;
    EXPECT_NEAR(CentsBetween(EqualTemperedHz(c.Key), pitch.Hz), 0.0, 0.3) << c.Name << " (measured " << key.Cents << " cents off)";
  }
}

class OnlyWhatSoundsNothingOrNothingWithAPitch : public KeyMeasurementCase {};

TEST_P(OnlyWhatSoundsNothingOrNothingWithAPitch, IsRefused) {
  const KeyCase& c = GetParam();
  const auto key = MeasureKey(*synth, c.Program, c.Key);
  EXPECT_FALSE(key.Reliable) << c.Name;
  EXPECT_EQ(key.Refusal, c.Expected) << c.Name << ": " << RefusalName(key.Refusal);
}

INSTANTIATE_TEST_SUITE_P(
    KeyMeasurement, OnlyWhatSoundsNothingOrNothingWithAPitch,
    ::testing::Values(KeyCase{"piano above its top key: no sample", 0, 120, KeyRefusal::Silent},
                      KeyCase{"gunshot", 127, 60, KeyRefusal::NoPitch}, KeyCase{"seashore", 122, 60, KeyRefusal::NoPitch},
                      KeyCase{"tubular bells: a bell's partials, no fundamental", 14, 60, KeyRefusal::NoPitch}),
    CaseName);

// TimGM6mb's church organ sounds two steady ranks half a cent apart: each is made exact on its
// own, so that the note, corrected as it plays, sounds one exact pitch instead of two that beat.
TEST(KeyMeasurementOtherSoundfont, CloseSteadyLayersAreEachMadeExact) {
  constexpr const char* kOtherFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
  if (!std::filesystem::exists(kOtherFont)) GTEST_SKIP() << "soundfont absent: " << kOtherFont;
  OfflineFluid synth(kOtherFont, 44100.0, false, OfflineFluid::Samples::OnDemand);
  ASSERT_TRUE(synth.Ok());
  const auto key = MeasureKey(synth, 19, 60);
  ASSERT_EQ(key.Refusal, KeyRefusal::None);
  ASSERT_EQ(key.LayerCount, 2);
  ASSERT_TRUE(key.Layers[0].Reliable && key.Layers[1].Reliable);
  EXPECT_GT(std::abs(key.Layers[0].Cents - key.Layers[1].Cents), 0.2f);
  ProgramErrors errors;
  errors.Keys[60] = key;
  const auto sounded = SoundedCents(synth, 19, 60, {0.0, &errors});
  ASSERT_TRUE(sounded);
  EXPECT_NEAR(*sounded, 0.0, 0.1);
}

// What is measured of a key does not depend on what the synthesizer rendered before: every strike
// starts on one of its blocks (a bell's borderline refusal once flipped with a 32-frame offset).
class AKey : public KeyMeasurementCase {};

TEST_P(AKey, MeasuresTheSameWhateverCameBefore) {
  const KeyCase& c = GetParam();
  const auto first = MeasureKey(*synth, c.Program, c.Key);
  std::vector<float> offset;
  synth->RenderMono(22050 + 32, offset);
  const auto again = MeasureKey(*synth, c.Program, c.Key);
  EXPECT_EQ(first.Refusal, again.Refusal) << c.Name;
  ASSERT_EQ(first.LayerCount, again.LayerCount) << c.Name;
  for (int i = 0; i < first.LayerCount; ++i) {
    EXPECT_EQ(first.Layers[std::size_t(i)].Reliable, again.Layers[std::size_t(i)].Reliable) << c.Name;
    EXPECT_FLOAT_EQ(first.Layers[std::size_t(i)].Cents, again.Layers[std::size_t(i)].Cents) << c.Name;
  }
}

INSTANTIATE_TEST_SUITE_P(KeyMeasurement, AKey,
                         ::testing::Values(KeyCase{"tubular bells C3", 14, 60}, KeyCase{"church organ G3", 19, 67},
                                           KeyCase{"string section G3", 48, 67}),
                         CaseName);

// A sustained key is measured as the shipped measurements were: they stay valid.
TEST_F(KeyMeasurement, SustainedKeysAreMeasuredAsTheShippedMeasurementsHoldThem) {
  const auto identity = SoundfontIdentity::Of(kSoundFont);
  ASSERT_TRUE(identity);
  const auto file = FindCalibrationFile(SONAVEL_SHIPPED_CALIBRATION, *identity);
  if (file.empty()) GTEST_SKIP() << "another release of the soundfont: no shipped measurements";
  const auto shipped = LoadCalibrationFile(file, *identity);
  ASSERT_EQ(shipped.State, CalibrationFileState::Loaded);
  // The shipped figure is the median of the keys of the layer's zone, each measured alone: within
  // a few hundredths of a cent of what this key alone gives, where the zone's keys agree; the
  // drawbar organ's keys, whose partials are stretched, measure up to three cents apart alone.
  const struct {
    int Program, Key;
    double Tolerance;
  } cases[] = {{19, 60, SingleLineCents}, {19, 67, SingleLineCents}, {0, 60, SingleLineCents}, {73, 72, SingleLineCents}, {16, 48, 0.5}};
  for (const auto& c : cases) {
    const auto& errors = shipped.Programs[std::size_t(c.Program)];
    ASSERT_TRUE(errors) << c.Program;
    const auto& held = errors->Keys[std::size_t(c.Key)];
    ASSERT_EQ(held.Refusal, KeyRefusal::None) << c.Program << "/" << c.Key;
    const auto key = MeasureKey(*synth, c.Program, c.Key);
    ASSERT_EQ(key.LayerCount, held.LayerCount) << c.Program << "/" << c.Key;
    for (int i = 0; i < key.LayerCount; ++i) {
      const auto& layer = key.Layers[std::size_t(i)];
      const auto* same = held.Find(layer.Signature);
      ASSERT_NE(same, nullptr) << c.Program << "/" << c.Key;
      EXPECT_NEAR(layer.Cents, same->Cents, c.Tolerance) << c.Program << "/" << c.Key << " layer " << i;
    }
  }
}

}  // namespace
}  // namespace sonavel

namespace sonavel {
namespace {

// FluidSynth sounds whole cents; the fraction of a correction is heard through a dither of half a
// cent, which must swing from the note's start even where the preset freezes its vibrato LFO (the
// default soundfont's electric piano 1 runs it at a thousandth of a hertz) or slows it (TimGM6mb's
// church organ at a swing and a half a second): a correction off by a fraction of a cent sounds
// that fraction.
TEST(FractionDither, AFractionOfACentIsHeardWhateverThePresetDoesWithItsLfos) {
  const struct {
    const char* Font;
    int Program, Key;
  } cases[] = {
      {"/usr/share/sounds/sf2/FluidR3_GM.sf2", 4, 60},
      {"/usr/share/sounds/sf2/TimGM6mb.sf2", 19, 60},
  };
  for (const auto& c : cases) {
    if (!std::filesystem::exists(c.Font)) continue;
    OfflineFluid synth(c.Font, 44100.0, false, OfflineFluid::Samples::OnDemand);
    ASSERT_TRUE(synth.Ok());
    const auto key = MeasureKey(synth, c.Program, c.Key);
    ASSERT_TRUE(key.Reliable) << c.Font << " " << c.Program;
    for (const float fraction : {0.4f, -0.3f}) {
      ProgramErrors errors;
      errors.Keys[std::size_t(c.Key)] = key;
      for (auto& layer : errors.Keys[std::size_t(c.Key)].Layers) layer.Cents += fraction;
      const auto sounded = SoundedCents(synth, c.Program, c.Key, {0.0, &errors});
      ASSERT_TRUE(sounded) << c.Font << " " << c.Program;
      EXPECT_NEAR(*sounded, -fraction, 0.05) << c.Font << " program " << c.Program << " off by " << fraction;
    }
  }
}

}  // namespace
}  // namespace sonavel

namespace sonavel {
namespace {

// The shipped measurements give every key that one sample zone plays one figure (moved by the
// zone's drift where its scale tuning is not 100): neighbouring keys of a zone never differ by what
// measuring each alone left.
TEST(ShippedZones, EveryKeyOfAZoneHasTheZonesFigure) {
  constexpr const char* kFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
  if (!std::filesystem::exists(kFont)) GTEST_SKIP() << "soundfont absent: " << kFont;
  const auto identity = SoundfontIdentity::Of(kFont);
  ASSERT_TRUE(identity);
  const auto file = FindCalibrationFile(SONAVEL_SHIPPED_CALIBRATION, *identity);
  if (file.empty()) GTEST_SKIP() << "another release of the soundfont: no shipped measurements";
  const auto shipped = LoadCalibrationFile(file, *identity);
  ASSERT_EQ(shipped.State, CalibrationFileState::Loaded);
  const auto zones = SampleZones::Read(kFont);
  ASSERT_TRUE(zones);
  OfflineFluid synth(kFont, 44100.0, false, OfflineFluid::Samples::OnDemand);
  ASSERT_TRUE(synth.Ok());
  // Every program the file holds (the keys not measured got their zones' figures).
  for (int program = 0; program < 128; ++program) {
    const auto& errors = shipped.Programs[std::size_t(program)];
    if (!errors) continue;
    std::map<std::uint32_t, std::pair<int, double>> first;  // zone: its first key, the figure at the root
    for (int key = 0; key < 128; ++key) {
      const KeyError& measured = errors->Keys[std::size_t(key)];
      if (!measured.Reliable) continue;
      for (const auto& layer : ZonesOfKey(synth, *zones, program, key)) {
        const LayerError* figure = measured.Find(layer.Signature);
        if (figure == nullptr || !figure->Reliable || !layer.Zone.SharedByItsKeys()) continue;
        // A zone of another scale tuning (drums) drifts past the correctable range away from its
        // root: those keys keep what they measured.
        if (layer.Zone.ScaleTuning != 100 && program >= 112) continue;
        const double atRoot = double(figure->Cents) - layer.Zone.DriftCents(key);
        const auto [it, added] = first.try_emplace(layer.Zone.Id, key, atRoot);
        EXPECT_NEAR(atRoot, it->second.second, 1e-3)
            << "program " << program << ", zone " << layer.Zone.Id << ": key " << key << " against key " << it->second.first;
      }
    }
  }
}

}  // namespace
}  // namespace sonavel
