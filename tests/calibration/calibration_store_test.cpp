// The store of measurements: the shipped measurements when the soundfont's content matches them,
// the keys a tablature needs measured at once otherwise, and a clear word, once, when the
// measurements cannot be used. Nothing here may hang on a missing or damaged soundfont.
#include "midi/devices/fluidsynth/calibration/calibration_store.h"
#include "midi/devices/fluidsynth/calibration/calibration_cache.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include "midi/devices/fluidsynth/calibration/zone_layers.h"

namespace sonavel {
namespace {

namespace fs = std::filesystem;
constexpr const char* kDefaultFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
// A small soundfont whose measurements are not shipped.
constexpr const char* kOtherFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

class CalibrationStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() /
             ("sonavel-store-test-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder / "cache");
    fs::create_directories(folder / "shipped");
  }
  void TearDown() override { fs::remove_all(folder); }
  CalibrationStore::Folders Folders() const { return {folder / "cache", folder / "shipped"}; }
  fs::path folder;
};

KeySet Keys(std::initializer_list<int> keys) {
  KeySet set;
  for (int k : keys) set.set(std::size_t(k));
  return set;
}

// The shipped measurements serve at once: nothing measured, nothing to say.
TEST_F(CalibrationStoreTest, ShippedMeasurementsMatchingTheContentServeAtOnce) {
  if (!fs::exists(kOtherFont)) GTEST_SKIP() << "soundfont absent: " << kOtherFont;
  const auto identity = SoundfontIdentity::Of(kOtherFont);
  ASSERT_TRUE(identity);
  auto program = std::make_shared<ProgramErrors>();
  for (auto& key : program->Keys) key.Refusal = KeyRefusal::Silent;
  program->Keys[60] = {};
  program->Keys[60].Refusal = KeyRefusal::None;
  program->Keys[60].Reliable = true;
  program->Keys[60].LayerCount = 1;
  program->Keys[60].Layers[0] = {5u, true, 2.5f};
  ProgramTable table;
  table[19] = program;
  // Under any name: the content decides.
  ASSERT_TRUE(SaveCalibrationFile(folder / "shipped" / ("anything-" + identity->Name() + ".txt"), *identity, table).Ok());

  CalibrationStore store(kOtherFont, Folders());
  store.WaitReady();
  EXPECT_TRUE(store.Shipped());
  EXPECT_TRUE(store.Complete(19));
  EXPECT_FALSE(store.Complete(20));
  ASSERT_TRUE(store.WaitKeys(19, Keys({60, 64})));
  EXPECT_EQ(store.MeasuredKeys(), 0);
  EXPECT_NEAR(store.Find(19)->Keys[60].Layers[0].Cents, 2.5, 1e-6);
  EXPECT_EQ(store.TakeNotice(), "");
}

// Another soundfont: only the keys asked for are measured, kept in the cache, and read from it the
// next time; the user is told once that its measurements are not shipped.
TEST_F(CalibrationStoreTest, AnotherSoundfontMeasuresOnlyTheKeysNeededAndCachesThem) {
  if (!fs::exists(kOtherFont)) GTEST_SKIP() << "soundfont absent: " << kOtherFont;
  {
    CalibrationStore store(kOtherFont, Folders());
    const auto errors = store.WaitKeys(19, Keys({60, 67}));
    ASSERT_TRUE(errors);
    EXPECT_EQ(errors->MeasuredCount(), 2);
    EXPECT_TRUE(errors->Keys[60].Measured() && errors->Keys[67].Measured());
    EXPECT_EQ(store.MeasuredKeys(), 2);
    EXPECT_FALSE(store.Complete(19));
    const auto notice = store.TakeNotice();
    EXPECT_NE(notice.find("sans mesures d'accord livrées"), std::string::npos) << notice;
    EXPECT_EQ(store.TakeNotice(), "");
    EXPECT_TRUE(fs::exists(store.CacheFile()));
  }
  CalibrationStore again(kOtherFont, Folders());
  const auto errors = again.WaitKeys(19, Keys({60, 67}));
  ASSERT_TRUE(errors);
  EXPECT_EQ(again.MeasuredKeys(), 0);
  EXPECT_EQ(errors->MeasuredCount(), 2);
}

// A cache that an earlier measurement made is not trusted: its keys are measured again and the
// cache rewritten; the same figures shipped with the program still serve.
TEST_F(CalibrationStoreTest, ACacheOfAnEarlierMeasurementIsMeasuredAgainButShippedFiguresServe) {
  if (!fs::exists(kOtherFont)) GTEST_SKIP() << "soundfont absent: " << kOtherFont;
  const auto identity = SoundfontIdentity::Of(kOtherFont);
  ASSERT_TRUE(identity);
  auto organ = std::make_shared<ProgramErrors>();
  organ->Keys[60].Refusal = KeyRefusal::NoPitch;  // an earlier refusal
  organ->Keys[60].LayerCount = 1;
  organ->Keys[60].Layers[0] = {7u, false, 0.0f};
  ProgramTable table;
  table[19] = organ;
  std::string text = CalibrationText(*identity, table);
  text.replace(0, text.find('\n'), "sonavel-calibration 2");
  text = SealCalibrationText(text.substr(0, text.rfind("end ")));
  const auto cacheFile = CacheFileFor(folder / "cache", "TimGM6mb", *identity);
  std::ofstream(cacheFile) << text;
  {
    CalibrationStore store(kOtherFont, Folders());
    const auto errors = store.WaitKeys(19, Keys({60}));
    ASSERT_TRUE(errors);
    EXPECT_EQ(store.MeasuredKeys(), 1);
    EXPECT_EQ(errors->Keys[60].Refusal, KeyRefusal::None);
    EXPECT_TRUE(errors->Keys[60].Reliable);
  }
  const auto rewritten = LoadCalibrationFile(cacheFile, *identity);
  EXPECT_EQ(rewritten.State, CalibrationFileState::Loaded);
  EXPECT_TRUE(rewritten.Current);

  fs::remove(cacheFile);
  std::ofstream(folder / "shipped" / ("TimGM6mb-" + identity->Name() + ".txt")) << text;
  CalibrationStore shipped(kOtherFont, Folders());
  const auto errors = shipped.WaitKeys(19, Keys({60}));
  ASSERT_TRUE(errors);
  EXPECT_EQ(shipped.MeasuredKeys(), 0);
  EXPECT_EQ(errors->Keys[60].Refusal, KeyRefusal::NoPitch);
}

// A shipped file for this soundfont that cannot be trusted (here: NaN, which would silence a layer)
// is refused whole and said once; the keys are measured instead.
TEST_F(CalibrationStoreTest, UnreadableShippedMeasurementsAreSaidAndReplacedByMeasurements) {
  if (!fs::exists(kOtherFont)) GTEST_SKIP() << "soundfont absent: " << kOtherFont;
  const auto identity = SoundfontIdentity::Of(kOtherFont);
  ASSERT_TRUE(identity);
  std::ofstream(folder / "shipped" / ("TimGM6mb-" + identity->Name() + ".txt"))
      << "sonavel-calibration 2\ncontent " << identity->Name() << "\n19 60 ok - 00000001=nan\nend\n";
  CalibrationStore store(kOtherFont, Folders());
  const auto errors = store.WaitKeys(19, Keys({60}));
  ASSERT_TRUE(errors);
  EXPECT_FALSE(store.Shipped());
  EXPECT_EQ(store.MeasuredKeys(), 1);
  const auto& key = errors->Keys[60];
  for (int i = 0; i < key.LayerCount; ++i) EXPECT_TRUE(std::isfinite(key.Layers[std::size_t(i)].Cents));
  EXPECT_NE(store.TakeNotice().find("Mesures d'accord livrées illisibles"), std::string::npos);
}

// A whole program of a soundfont without shipped measurements is measured near its zones' roots:
// far fewer keys than it has, and every key of a zone has the zone's one figure.
TEST_F(CalibrationStoreTest, AWholeProgramIsMeasuredNearItsZonesRootsAndEveryKeyGetsItsZonesFigure) {
  if (!fs::exists(kOtherFont)) GTEST_SKIP() << "soundfont absent: " << kOtherFont;
  constexpr int kViolin = 40;
  CalibrationStore store(kOtherFont, Folders());
  const auto errors = store.Wait(kViolin);
  ASSERT_TRUE(errors);
  EXPECT_TRUE(store.Complete(kViolin));
  EXPECT_LT(store.MeasuredKeys(), 80);
  const auto zones = SampleZones::Read(kOtherFont);
  ASSERT_TRUE(zones);
  OfflineFluid synth(kOtherFont, 44100.0, false, OfflineFluid::Samples::OnDemand);
  ASSERT_TRUE(synth.Ok());
  std::map<std::uint32_t, std::pair<int, double>> first;  // zone: its first key, the figure at the root
  int reliable = 0;
  for (int key = 0; key < 128; ++key) {
    const KeyError& measured = errors->Keys[std::size_t(key)];
    if (!measured.Reliable) continue;
    ++reliable;
    for (const auto& layer : ZonesOfKey(synth, *zones, kViolin, key)) {
      const LayerError* figure = measured.Find(layer.Signature);
      ASSERT_NE(figure, nullptr) << key;
      if (!figure->Reliable || !layer.Zone.SharedByItsKeys()) continue;
      const double atRoot = double(figure->Cents) - layer.Zone.DriftCents(key);
      const auto [it, added] = first.try_emplace(layer.Zone.Id, key, atRoot);
      EXPECT_NEAR(atRoot, it->second.second, 1e-3) << "zone " << layer.Zone.Id << ": key " << key << " against key " << it->second.first;
    }
  }
  EXPECT_GT(reliable, 80) << "every key that sounds has a figure";
}

// An absent or damaged soundfont: every call returns, nothing is measured, nothing is written.
TEST_F(CalibrationStoreTest, AbsentOrDamagedSoundfontNeverBlocks) {
  const auto damaged = folder / "damaged.sf2";
  std::ofstream(damaged, std::ios::binary) << "RIFF\x10\x00\x00\x00sfbkLIST garbage";
  for (const auto& font : {folder / "absent.sf2", damaged}) {
    CalibrationStore store(font.string(), Folders());
    store.Request(19);
    EXPECT_EQ(store.Wait(19) == nullptr || store.Find(19)->ReliableCount() == 0, true) << font;
    const auto errors = store.WaitKeys(0, Keys({60}));
    EXPECT_TRUE(errors == nullptr || errors->ReliableCount() == 0) << font;
    EXPECT_EQ(store.MeasuredKeys(), 0) << font;
  }
}

// The default soundfont matches the measurements shipped in the sources: the instruments of the
// tuning target (General MIDI 1, 17, 20, 21, 57, 69, 72, 74; the programs are one less) are known
// before the first note, without measuring, and every program the file holds is whole.
TEST(ShippedCalibration, TheDefaultSoundfontIsMeasuredBeforeTheFirstNote) {
  if (!fs::exists(kDefaultFont)) GTEST_SKIP() << "soundfont absent: " << kDefaultFont;
  const auto identity = SoundfontIdentity::Of(kDefaultFont);
  ASSERT_TRUE(identity);
  const auto file = FindCalibrationFile(SONAVEL_SHIPPED_CALIBRATION, *identity);
  // Another release of the soundfont package has another content: its measurements are not
  // shipped, which the program handles by measuring (the other tests).
  if (file.empty())
    GTEST_SKIP() << "this FluidR3_GM.sf2 (" << identity->Name() << ") is not the one measured in "
                 << SONAVEL_SHIPPED_CALIBRATION << " (tools/measure_soundfont.cpp)";
  const auto loaded = LoadCalibrationFile(file, *identity);
  ASSERT_EQ(loaded.State, CalibrationFileState::Loaded);
  for (int program = 0; program < 128; ++program)
    if (const auto& errors = loaded.Programs[std::size_t(program)]) {
      EXPECT_EQ(errors->MeasuredCount(), 128) << program;
    }

  CalibrationStore store(kDefaultFont, {{}, fs::path(SONAVEL_SHIPPED_CALIBRATION)});
  store.WaitReady();
  EXPECT_TRUE(store.Shipped());
  for (int instrument : {1, 17, 20, 21, 57, 69, 72, 74}) EXPECT_TRUE(store.Complete(instrument - 1)) << instrument;
  EXPECT_EQ(store.TakeNotice(), "");
  EXPECT_EQ(store.MeasuredKeys(), 0);
}

}  // namespace
}  // namespace sonavel
