// The measuring tool run again on a file that an older estimator made: only the keys it refused, or
// whose close layers it moved together, are measured, every other key is kept to the digit, and an
// interrupted run resumes where it stopped.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "midi/devices/fluidsynth/calibration/calibration_cache.h"

namespace sonavel {
namespace {

namespace fs = std::filesystem;
// A small soundfont: a key of it is measured in a moment.
constexpr const char* kSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

int RunTool(const std::string& arguments) {
  const std::string command = std::string(SONAVEL_MEASURE_TOOL) + " " + arguments + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

KeyError Refused(KeyRefusal why) {
  KeyError key;
  key.Refusal = why;
  key.LayerCount = 1;
  key.Layers[0] = {0xabcdu, false, 0.0f};
  return key;
}

TEST(MeasureTool, RefusedOnlyMeasuresTheRefusedKeysAgainAndKeepsTheRest) {
  if (!fs::exists(kSoundFont)) GTEST_SKIP() << "soundfont absent: " << kSoundFont;
  const auto font = SoundfontIdentity::Of(kSoundFont);
  ASSERT_TRUE(font);
  const auto folder = fs::temp_directory_path() / ("sonavel-tool-test-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const auto file = folder / ("TimGM6mb-" + font->Name() + ".txt");

  // Church organ (program 19): key 60 refused as silent and key 67 as without pitch by an older
  // tool, key 64 corrected (with a figure no measurement gives: kept as it is). Program 5 is listed
  // as done by an interrupted run: its refused key stays.
  ProgramTable table;
  auto organ = std::make_shared<ProgramErrors>();
  organ->Keys[60] = Refused(KeyRefusal::Silent);
  organ->Keys[67] = Refused(KeyRefusal::NoPitch);
  organ->Keys[64].Refusal = KeyRefusal::None;
  organ->Keys[64].Reliable = true;
  organ->Keys[64].LayerCount = 1;
  organ->Keys[64].Layers[0] = {0x1234u, true, 1.2345f};
  table[19] = organ;
  auto done = std::make_shared<ProgramErrors>();
  done->Keys[60] = Refused(KeyRefusal::Silent);
  table[5] = done;
  ASSERT_TRUE(SaveCalibrationFile(file, *font, table).Ok());
  std::ofstream(file.string() + ".refused") << "5\n";

  ASSERT_EQ(RunTool(std::string(kSoundFont) + " " + file.string() + " --refused-only --jobs 1"), 0);
  const auto loaded = LoadCalibrationFile(file, *font);
  ASSERT_EQ(loaded.State, CalibrationFileState::Loaded);
  const auto& again = *loaded.Programs[19];
  for (int key : {60, 67}) {
    EXPECT_EQ(again.Keys[std::size_t(key)].Refusal, KeyRefusal::None) << key;
    EXPECT_TRUE(again.Keys[std::size_t(key)].Reliable) << key;
    EXPECT_EQ(again.Keys[std::size_t(key)].Find(0xabcdu), nullptr) << "the organ's own layers, measured: " << key;
  }
  ASSERT_NE(again.Keys[64].Find(0x1234u), nullptr);
  EXPECT_FLOAT_EQ(again.Keys[64].Find(0x1234u)->Cents, 1.2345f);
  EXPECT_EQ(again.MeasuredCount(), 3) << "no other key measured";
  EXPECT_EQ(loaded.Programs[5]->Keys[60].Refusal, KeyRefusal::Silent) << "done before the interruption";
  EXPECT_FALSE(fs::exists(file.string() + ".refused")) << "a finished run leaves no trace";

  // A file that does not hold measurements of the soundfont, or a wrong option: said, nothing written.
  const auto foreign = folder / "other.txt";
  std::ofstream(foreign) << "sonavel-calibration 2\ncontent 0000000000000000-1\nend\n";
  EXPECT_EQ(RunTool(std::string(kSoundFont) + " " + foreign.string() + " --refused-only"), 1);
  EXPECT_EQ(RunTool(std::string(kSoundFont) + " " + file.string() + " --jobs"), 2);
  EXPECT_EQ(RunTool(std::string(kSoundFont) + " " + file.string() + " --refused"), 2);
  EXPECT_EQ(RunTool(std::string(kSoundFont) + " " + file.string() + " --refused-only --together-only"), 2);
  fs::remove_all(folder);
}

// Run on a file whose close layers an older tool moved together, only those keys are measured again
// (each layer then gets its own figure); layers corrected apart, or detuned on purpose, are kept.
TEST(MeasureTool, TogetherOnlyMeasuresAgainTheKeysWhoseLayersMovedTogether) {
  if (!fs::exists(kSoundFont)) GTEST_SKIP() << "soundfont absent: " << kSoundFont;
  const auto font = SoundfontIdentity::Of(kSoundFont);
  ASSERT_TRUE(font);
  const auto folder = fs::temp_directory_path() / ("sonavel-tool-together-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const auto file = folder / ("TimGM6mb-" + font->Name() + ".txt");
  const auto key = [](std::uint32_t first, float a, std::uint32_t second, float b, bool detuned) {
    KeyError k;
    k.Refusal = KeyRefusal::None;
    k.Reliable = true;
    k.Detuned = detuned;
    k.LayerCount = 2;
    k.Layers[0] = {first, true, a};
    k.Layers[1] = {second, true, b};
    return k;
  };
  auto organ = std::make_shared<ProgramErrors>();
  organ->Keys[60] = key(0x11u, 3.25f, 0x12u, 3.25f, false);  // moved together
  organ->Keys[64] = key(0x21u, 2.5f, 0x22u, 2.0f, false);    // apart
  organ->Keys[67] = key(0x31u, 9.0f, 0x32u, 9.0f, true);     // detuned on purpose
  ProgramTable table;
  table[19] = organ;
  ASSERT_TRUE(SaveCalibrationFile(file, *font, table).Ok());

  ASSERT_EQ(RunTool(std::string(kSoundFont) + " " + file.string() + " --together-only --jobs 1"), 0);
  const auto loaded = LoadCalibrationFile(file, *font);
  ASSERT_EQ(loaded.State, CalibrationFileState::Loaded);
  const auto& again = *loaded.Programs[19];
  EXPECT_EQ(again.Keys[60].Find(0x11u), nullptr) << "measured again: the organ's own layers";
  ASSERT_EQ(again.Keys[60].LayerCount, 2);
  EXPECT_NE(again.Keys[60].Layers[0].Cents, again.Keys[60].Layers[1].Cents);
  ASSERT_NE(again.Keys[64].Find(0x21u), nullptr);
  EXPECT_FLOAT_EQ(again.Keys[64].Find(0x22u)->Cents, 2.0f);
  ASSERT_NE(again.Keys[67].Find(0x31u), nullptr);
  EXPECT_EQ(again.MeasuredCount(), 3);
  EXPECT_FALSE(fs::exists(file.string() + ".together"));
  fs::remove_all(folder);
}

}  // namespace
}  // namespace sonavel
