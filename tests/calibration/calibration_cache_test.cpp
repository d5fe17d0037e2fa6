// The cache of measured key errors: kept per soundfont, refused when foreign or damaged.
#include "midi/devices/calibration/calibration_cache.h"

#include <gtest/gtest.h>

#include <fstream>

namespace sonavel {
namespace {

class CalibrationCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = std::filesystem::temp_directory_path() /
             ("sonavel-cache-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
              "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    font = folder / "font.sf2";
    std::ofstream(font) << "RIFF....sfbk";
    identity = *SoundfontIdentity::Of(font);
    auto errors = std::make_shared<ProgramErrors>();
    errors->Keys[60] = {true, -0.8519};
    errors->Keys[61] = {true, 12.25};
    table[0] = errors;
    table[73] = std::make_shared<ProgramErrors>();
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::filesystem::path folder, font;
  SoundfontIdentity identity;
  ProgramTable table;
};

TEST_F(CalibrationCacheTest, RoundTripKeepsEveryProgramAndKey) {
  const auto file = CacheFileFor(folder, identity);
  ASSERT_TRUE(SaveCalibrationCache(file, identity, table));
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
  const auto read = LoadCalibrationCache(file, identity);
  ASSERT_TRUE(read[0] && read[73]);
  EXPECT_FALSE(read[1]);
  EXPECT_TRUE(read[0]->Keys[60].Reliable);
  EXPECT_NEAR(read[0]->Keys[60].Cents, -0.8519, 1e-9);
  EXPECT_NEAR(read[0]->Keys[61].Cents, 12.25, 1e-9);
  EXPECT_FALSE(read[0]->Keys[62].Reliable);
  EXPECT_EQ(read[73]->ReliableCount(), 0);
}

TEST_F(CalibrationCacheTest, ChangedSoundfontIsMeasuredAgain) {
  const auto file = CacheFileFor(folder, identity);
  ASSERT_TRUE(SaveCalibrationCache(file, identity, table));
  auto bigger = identity;
  bigger.Size += 1;
  auto touched = identity;
  touched.ModifiedNs += 1;
  auto elsewhere = identity;
  elsewhere.Path += "x";
  for (const auto& other : {bigger, touched, elsewhere}) EXPECT_FALSE(LoadCalibrationCache(file, other)[0]);
  EXPECT_NE(CacheFileFor(folder, identity), CacheFileFor(folder, elsewhere));
}

TEST_F(CalibrationCacheTest, DamagedFilesAreIgnored) {
  const auto file = CacheFileFor(folder, identity);
  ASSERT_TRUE(SaveCalibrationCache(file, identity, table));
  std::ifstream in(file);
  const std::string good((std::istreambuf_iterator<char>(in)), {});
  const std::vector<std::string> damaged = {
      "",
      "garbage",
      good.substr(0, good.size() / 2),                         // cut in the middle of a line
      good + "program 5 1 2 3\n",                                // too few keys
      good + "program 200" + std::string(128 * 2, ' ') + "\n",  // no such program
  };
  for (const auto& text : damaged) {
    std::ofstream(file, std::ios::trunc) << text;
    const auto read = LoadCalibrationCache(file, identity);
    EXPECT_TRUE(std::all_of(read.begin(), read.end(), [](auto& p) { return !p; })) << text.size();
  }
  EXPECT_FALSE(LoadCalibrationCache(folder / "missing.txt", identity)[0]);
}

TEST_F(CalibrationCacheTest, UnwritableFolderFailsCleanly) {
  EXPECT_FALSE(SaveCalibrationCache("/proc/sonavel/cache.txt", identity, table));
}

}  // namespace
}  // namespace sonavel

#include "midi/devices/calibration/synth_calibration.h"

namespace sonavel {
namespace {

// FluidSynth bends 198.4375 cents at full scale: the value it gets is stretched by 128/127.
TEST(ExactFluidBend, StretchesAroundTheCentreAndClampsAtTheEnds) {
  const struct {
    int Sent;
    int Given;
  } cases[] = {{8192, 8192}, {8192 + 127, 8192 + 128}, {8192 - 127, 8192 - 128}, {8192 + 801, 8192 + 807},
               {16383, 16383}, {0, 0}, {16380, 16383}, {100, 36}};
  for (const auto& c : cases) EXPECT_EQ(ExactFluidBend(c.Sent), c.Given) << c.Sent;
}

TEST(CorrectedKeyPitches, ReliableKeysLowerByTheirErrorAndEveryKeyGetsTheHalfCent) {
  ProgramErrors errors;
  errors.Keys[60] = {true, 12.5};
  errors.Keys[61] = {false, 30.0};  // not trusted: left at its nominal pitch
  const auto pitches = CorrectedKeyPitches(errors);
  EXPECT_DOUBLE_EQ(pitches[60], 6000.0 - 12.5 + FractionDitherCents);
  EXPECT_DOUBLE_EQ(pitches[61], 6100.0 + FractionDitherCents);
  EXPECT_DOUBLE_EQ(pitches[0], 0.0 + FractionDitherCents);
}

}  // namespace
}  // namespace sonavel
