#include "app/cli/argument_reader.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using sonavel::cli::ArgumentReader;
using sonavel::cli::Arguments;

constexpr const char* Usage = "Usage : sonavel-cli essai FICHIER [SORTIE] [--drapeau] [--nombre N]\n";

// What a read of a command taking one or two files, a flag and a number from 1 to 10 leaves.
struct Outcome {
  bool Ok = false;
  std::vector<std::string> Files;
  bool Flag = false;
  int Number = 0;
  std::string Err;
};

Outcome ReadWith(const Arguments& args, bool naming) {
  Outcome outcome;
  ArgumentReader reader(Usage);
  if (naming) reader.NamingTheRefused();
  reader.Flag("--drapeau", outcome.Flag);
  reader.Option("--nombre", [&outcome](const std::string& value) {
    return sonavel::cli::ReadInteger(value, 1, 10, outcome.Number);
  });
  std::ostringstream err;
  outcome.Ok = reader.Read(args, 1, 2, err);
  outcome.Files = reader.Files();
  outcome.Err = err.str();
  return outcome;
}

TEST(ArgumentReader, TakesFilesFlagsAndValuesInAnyOrder) {
  struct Case {
    Arguments Args;
    std::vector<std::string> Files;
    bool Flag;
    int Number;
  } const cases[] = {
      {{"a"}, {"a"}, false, 0},
      {{"a", "b"}, {"a", "b"}, false, 0},
      {{"--drapeau", "a", "--nombre", "3", "b"}, {"a", "b"}, true, 3},
      {{"--nombre=10", "a"}, {"a"}, false, 10},
      {{"a", "--nombre", "2", "--nombre", "7"}, {"a"}, false, 7},  // the last one wins
      {{"-", "--drapeau"}, {"-"}, true, 0},                          // a lone dash is a file name
  };
  for (const Case& c : cases) {
    const Outcome outcome = ReadWith(c.Args, false);
    EXPECT_TRUE(outcome.Ok) << outcome.Err;
    EXPECT_EQ(outcome.Files, c.Files);
    EXPECT_EQ(outcome.Flag, c.Flag);
    EXPECT_EQ(outcome.Number, c.Number);
    EXPECT_EQ(outcome.Err, "");
  }
}

TEST(ArgumentReader, RefusesWhatTheCommandDoesNotTakeWithItsUsage) {
  struct Case {
    Arguments Args;
    const char* Refused;  // as named when the command names it; "" for a file missing
  } const cases[] = {
      {{}, ""},
      {{"--drapeau"}, ""},
      {{"a", "b", "c"}, "c"},
      {{"a", "--inconnu"}, "--inconnu"},
      {{"a", "--nombre"}, "--nombre"},           // the value missing
      {{"a", "--nombre", "11"}, "--nombre"},     // out of range
      {{"a", "--nombre", "3x"}, "--nombre"},     // not a whole number
      {{"a", "--nombre", "+3"}, "--nombre"},
      {{"a", "--nombre=x"}, "--nombre"},
      {{"a", "--drapeau=1"}, "--drapeau"},       // a flag takes no value
      {{"a", "--nombre", "--drapeau"}, "--nombre"},
  };
  for (const Case& c : cases) {
    const Outcome plain = ReadWith(c.Args, false);
    EXPECT_FALSE(plain.Ok) << c.Refused;
    EXPECT_EQ(plain.Err, Usage) << c.Refused;
    const Outcome naming = ReadWith(c.Args, true);
    EXPECT_FALSE(naming.Ok) << c.Refused;
    const std::string named = *c.Refused ? std::string("Argument invalide : ") + c.Refused + "\n" : "";
    EXPECT_EQ(naming.Err, named + Usage);
  }
}

TEST(ArgumentReader, ReadsWholeIntegersOnly) {
  struct Case {
    const char* Text;
    bool Ok;
    int Value;
  } const cases[] = {
      {"0", true, 0},   {"-12", true, -12}, {"2147483647", true, 2147483647},
      {"", false, 5},   {" 1", false, 5},   {"1 ", false, 5},
      {"1.5", false, 5}, {"2147483648", false, 5}, {"0x10", false, 5},
  };
  for (const Case& c : cases) {
    int value = 5;
    EXPECT_EQ(sonavel::cli::ReadInteger(c.Text, value), c.Ok) << c.Text;
    EXPECT_EQ(value, c.Value) << c.Text;
  }
}

// An integer option refuses what is outside its range, a word or nothing at all, naming the option,
// the value and the range before the usage; the value in place stays as it was.
TEST(ArgumentReader, IntegerOptionsSayTheirRange) {
  const struct {
    Arguments Args;
    bool Ok;
    int Value;
    std::string Err;
  } cases[] = {
      {{"a", "--tempo", "200"}, true, 200, ""},
      {{"a", "--tempo=40"}, true, 40, ""},
      {{"a", "--tempo", "250"}, false, 120,
       "sonavel-cli: valeur refusée pour --tempo : « 250 » (un nombre entier de 40 à 200 est attendu)\n"},
      {{"a", "--tempo=1,5"}, false, 120,
       "sonavel-cli: valeur refusée pour --tempo : « 1,5 » (un nombre entier de 40 à 200 est attendu)\n"},
      {{"a", "--tempo"}, false, 120, ""},  // no value: the usage alone
  };
  for (const auto& c : cases) {
    int tempo = 120;
    ArgumentReader reader(Usage);
    reader.Integer("--tempo", 40, 200, tempo);
    std::ostringstream err;
    EXPECT_EQ(reader.Read(c.Args, 1, err), c.Ok) << c.Err;
    EXPECT_EQ(tempo, c.Value) << c.Err;
    EXPECT_EQ(err.str(), c.Ok ? "" : c.Err + Usage);
  }
}

}  // namespace
