// The French names of the General MIDI instruments.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "midi/instrument_names.h"

namespace sonavel {
namespace {

TEST(InstrumentNames, OneNamePerProgram) {
  struct Case {
    int program;
    const char* name;
  } cases[] = {{1, "Piano acoustique"}, {20, "Orgue d'église"}, {41, "Violon"}, {57, "Trompette"},
               {74, "Flûte"}, {128, "Coup de feu"},
               // 0 plays as program 1; beyond the control's range there is no instrument
               {0, "Piano acoustique"}, {129, ""}, {-1, ""}};
  for (const Case& c : cases) EXPECT_EQ(InstrumentName(c.program), c.name) << c.program;
  // No two programs share a name: a name tells which program plays.
  std::set<std::string_view> names;
  for (int program = 1; program <= 128; ++program) {
    EXPECT_FALSE(InstrumentName(program).empty()) << program;
    names.insert(InstrumentName(program));
  }
  EXPECT_EQ(names.size(), 128u);
}

}  // namespace
}  // namespace sonavel
