// The measurement files (the user's cache and the shipped measurements): kept per soundfont content,
// refused whole when foreign, damaged, truncated or hostile.
#include "midi/devices/fluidsynth/calibration/calibration_cache.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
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
    // Two layers, the second refused; a single-layer key; a refused key; the rest unmeasured.
    KeyError two;
    two.Reliable = true;
    two.Cents = -0.8519;
    two.Refusal = KeyRefusal::NoPitch;
    two.LayerCount = 2;
    two.Layers[0] = {0x1234abcdu, true, -0.8519f};
    two.Layers[1] = {0xffff0000u, false, 0.0f};
    errors->Keys[60] = two;
    KeyError one;
    one.Reliable = true;
    one.Cents = 12.25;
    one.Refusal = KeyRefusal::None;
    one.LayerCount = 1;
    one.Layers[0] = {7u, true, 12.25f};
    errors->Keys[61] = one;
    errors->Keys[62].Refusal = KeyRefusal::Silent;
    table[0] = errors;
    table[73] = std::make_shared<ProgramErrors>();
    file = CacheFileFor(folder, "font", identity);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::filesystem::path folder, font, file;
  SoundfontIdentity identity;
  ProgramTable table;
};

TEST_F(CalibrationCacheTest, RoundTripKeepsEveryLayerAndRefusal) {
  ASSERT_TRUE(SaveCalibrationFile(file, identity, table).Ok());
  const auto read = LoadCalibrationFile(file, identity);
  ASSERT_EQ(read.State, CalibrationFileState::Loaded);
  ASSERT_TRUE(read.Programs[0]);
  EXPECT_FALSE(read.Programs[1]);
  EXPECT_FALSE(read.Programs[73]);  // nothing measured in it: nothing written
  const auto& key60 = read.Programs[0]->Keys[60];
  EXPECT_TRUE(key60.Reliable);
  EXPECT_EQ(key60.Refusal, KeyRefusal::NoPitch);
  ASSERT_EQ(key60.LayerCount, 2);
  ASSERT_NE(key60.Find(0x1234abcdu), nullptr);
  EXPECT_NEAR(key60.Find(0x1234abcdu)->Cents, -0.8519, 1e-4);
  EXPECT_FALSE(key60.Find(0xffff0000u)->Reliable);
  EXPECT_EQ(key60.Find(42u), nullptr);
  EXPECT_NEAR(read.Programs[0]->Keys[61].Layers[0].Cents, 12.25, 1e-6);
  EXPECT_EQ(read.Programs[0]->Keys[62].Refusal, KeyRefusal::Silent);
  EXPECT_FALSE(read.Programs[0]->Keys[63].Measured());
  EXPECT_EQ(read.Programs[0]->MeasuredCount(), 3);
}

// The file follows the soundfont's content: another content is refused wherever it lies, the same
// content is accepted under another name or date.
TEST_F(CalibrationCacheTest, MatchedByContentNotByPathOrDate) {
  ASSERT_TRUE(SaveCalibrationFile(file, identity, table).Ok());
  const auto copy = folder / "elsewhere.sf2";
  std::filesystem::copy_file(font, copy);
  std::filesystem::last_write_time(copy, std::filesystem::file_time_type::clock::now() - std::chrono::hours(48));
  EXPECT_EQ(SoundfontIdentity::Of(copy), identity);
  EXPECT_EQ(LoadCalibrationFile(file, *SoundfontIdentity::Of(copy)).State, CalibrationFileState::Loaded);
  EXPECT_EQ(FindCalibrationFile(folder, identity), file);

  const auto changed = folder / "changed.sf2";
  std::ofstream(changed) << "RIFF....sfbK";  // one byte differs, same size
  const auto other = *SoundfontIdentity::Of(changed);
  EXPECT_NE(other.ContentHash, identity.ContentHash);
  const auto read = LoadCalibrationFile(file, other);
  EXPECT_EQ(read.State, CalibrationFileState::Foreign);
  EXPECT_FALSE(read.Programs[0]);
  EXPECT_TRUE(FindCalibrationFile(folder, other).empty());
  EXPECT_FALSE(SoundfontIdentity::Of(folder / "absent.sf2"));
}

// Anything but a whole, well-formed file is refused whole: a cut file, a file whose last line does
// not prove its content, and, even with a checksum that fits, a number that is not one (NaN would
// silence a layer: a pitch of NaN), a value out of range, a hostile size.
TEST_F(CalibrationCacheTest, DamagedTruncatedOrHostileFilesAreRefusedWhole) {
  ASSERT_TRUE(SaveCalibrationFile(file, identity, table).Ok());
  std::ifstream in(file);
  const std::string good((std::istreambuf_iterator<char>(in)), {});
  const auto lines = good.substr(0, good.rfind("end "));
  ASSERT_EQ(SealCalibrationText(lines), good);
  const std::vector<std::string> damaged = {
      "",
      "garbage",
      good.substr(0, good.size() / 2),                            // cut in the middle
      lines,                                                      // cut at a line's end: no closing line
      lines + "end\n",                                            // a file of an earlier format: no checksum
      good.substr(0, good.size() - 2) + "\n",                     // a checksum digit short
      good + "0 64 ok - 00000001=1.0\n",                          // lines after the end
      SealCalibrationText(lines + "0 64 ok - 00000001=nan\n"),    // NaN
      SealCalibrationText(lines + "0 64 ok - 00000001=inf\n"),    // infinity
      SealCalibrationText(lines + "0 64 ok - 00000001=-1e400\n"), // out of double range
      SealCalibrationText(lines + "0 64 ok - 00000001=75.0\n"),   // beyond any tuning error
      SealCalibrationText(lines + "200 64 ok - 00000001=1.0\n"),  // no such program
      SealCalibrationText(lines + "0 128 ok - 00000001=1.0\n"),   // no such key
      SealCalibrationText(lines + "0 64 fine - 00000001=1.0\n"),  // unknown refusal
      SealCalibrationText(lines + "0 64 ok - 1=1.0\n"),           // signature not 8 digits
      SealCalibrationText(lines + "0 64 ok - 0000000g=1.0\n"),    // not hexadecimal
      SealCalibrationText(lines + "0 64 ok - 00000001=1.0" +
                          " 00000001=1.0 00000001=1.0 00000001=1.0 00000001=1.0 00000001=1.0 00000001=1.0"
                          " 00000001=1.0 00000001=1.0\n"),        // more layers than a note may have
      SealCalibrationText(lines + "end " + std::string(16, '0') + "\n"),  // an end line before the end
  };
  for (const auto& text : damaged) {
    std::ofstream(file, std::ios::trunc | std::ios::binary) << text;
    const auto read = LoadCalibrationFile(file, identity);
    EXPECT_EQ(read.State, CalibrationFileState::Damaged) << text.substr(text.size() > 60 ? text.size() - 60 : 0);
    EXPECT_TRUE(std::all_of(read.Programs.begin(), read.Programs.end(), [](auto& p) { return !p; }));
  }
  // An enormous file is not even read.
  {
    std::string big = lines;
    const std::string line = "0 64 ok - 00000001=1.0000\n";
    for (int i = 0; i < (17 << 20) / int(line.size()); ++i) big += line;
    std::ofstream(file, std::ios::trunc | std::ios::binary) << SealCalibrationText(big);
  }
  EXPECT_EQ(LoadCalibrationFile(file, identity).State, CalibrationFileState::Damaged);
  EXPECT_EQ(LoadCalibrationFile(folder / "missing.txt", identity).State, CalibrationFileState::Absent);
}

// A stray edit of any one byte (a figure changed by hand, a failing disk) is caught: the file is
// refused whole, never read with one key out of tune.
TEST_F(CalibrationCacheTest, EveryOneByteEditIsRefused) {
  ASSERT_TRUE(SaveCalibrationFile(file, identity, table).Ok());
  std::ifstream in(file);
  const std::string good((std::istreambuf_iterator<char>(in)), {});
  int edits = 0;
  for (std::size_t at = 0; at < good.size(); ++at) {
    for (const char by : {'0', '9', ' ', '\n', '-', 'x'}) {
      if (good[at] == by) continue;
      std::string edited = good;
      edited[at] = by;
      std::ofstream(file, std::ios::trunc | std::ios::binary) << edited;
      const auto read = LoadCalibrationFile(file, identity);
      ++edits;
      EXPECT_NE(read.State, CalibrationFileState::Loaded) << "byte " << at << " made '" << by << "'";
    }
  }
  EXPECT_GT(edits, 0);
}

// Neither a FIFO nor a device at the cache's path is read or written: nothing blocks.
TEST_F(CalibrationCacheTest, AFifoAtTheCachePathNeverBlocks) {
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_EQ(LoadCalibrationFile(file, identity).State, CalibrationFileState::Absent);
  EXPECT_FALSE(SaveCalibrationFile(file, identity, table).Ok());
  EXPECT_TRUE(std::filesystem::is_fifo(file));
}

TEST_F(CalibrationCacheTest, UnwritableFolderFailsCleanly) {
  const Outcome failed = SaveCalibrationFile("/proc/sonavel/cache.txt", identity, table);
  ASSERT_FALSE(failed.Ok());
  EXPECT_EQ(Text(failed.Failure()), "Ne peut créer le fichier /proc/sonavel/cache.txt : fichier ou dossier introuvable");
}

}  // namespace
}  // namespace sonavel

#include "midi/devices/fluidsynth/calibration/synth_calibration.h"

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

}  // namespace
}  // namespace sonavel
