// sonavel-cli play, run as a program: the output chosen by name, and the messages when it cannot open.
#include <gtest/gtest.h>

#include "cli_runner.h"
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using PlayRun = sonavel::testing::CliRun;

PlayRun Play(std::vector<std::string> args, const std::string& environment = "") {
  args.insert(args.begin(), "play");
  return sonavel::testing::Cli(args, "", environment);
}

std::string Fixture(const std::string& name) {
  return (fs::path(std::getenv("SONAVEL_TEST_DATA")) / "fixtures" / name).string();
}

TEST(CliPlay, PlaysToTheEndOnTheRecordingOutput) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {Fixture("small.snv"), "--midi-out", "recording", "--tempo", "200"},
           {Fixture("small.snv"), "--midi-out=recording", "--glissando", "0", "--pythagorean"}}) {
    const PlayRun run = Play(args);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out.rfind("joué : 2 colonnes en ", 0), 0u) << run.Out;
    EXPECT_NE(run.Out.find("sur recording,"), std::string::npos) << run.Out;
  }
}

TEST(CliPlay, EnvironmentChoosesTheOutput) {
  const PlayRun run = Play({Fixture("small.snv"), "--tempo", "200"}, "SONAVEL_MIDI_OUT=recording");
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Out.find("sur recording,"), std::string::npos) << run.Out;
}

TEST(CliPlay, OutputThatCannotOpenSaysSoAndFails) {
  const PlayRun run = Play({Fixture("small.snv"), "--midi-out", "alsa:no port is called like this 7f3a"});
  EXPECT_EQ(run.Status, 2);
  const auto none = run.Err.find("Aucun instrument MIDI n'a été trouvé");
  const auto busy = run.Err.find(
      "Le périphérique MIDI est occupé ou inutilisable. Relancez Sonavel une fois le problème résolu");
  ASSERT_NE(none, std::string::npos) << run.Err;
  ASSERT_NE(busy, std::string::npos) << run.Err;
  EXPECT_LT(none, busy);
  EXPECT_TRUE(run.Out.empty());
}

TEST(CliPlay, BadArgumentsAreRefusedWithAMessage) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{Fixture("small.snv"), "--midi-out", "jack"}, "sortie MIDI inconnue « jack »"},
      {{Fixture("small.snv"), "--tempo", "201"}, "Usage : sonavel-cli play"},
      {{Fixture("small.snv"), "--glissando", "x"}, "Usage : sonavel-cli play"},
      {{}, "Usage : sonavel-cli play"},
      {{"/nonexistent/tablature.snv", "--midi-out", "recording"}, "sonavel-cli: "},
  };
  for (const auto& c : cases) {
    const PlayRun run = Play(c.args);
    EXPECT_EQ(run.Status, 2) << c.message;
    EXPECT_NE(run.Err.find(c.message), std::string::npos) << run.Err;
  }
}

}  // namespace
