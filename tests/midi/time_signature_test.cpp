#include <gtest/gtest.h>

#include "midi/midi_file_error.h"
#include "midi/time_signature.h"

namespace sonavel {
namespace {

TEST(Mesure, ReadsTheMeasureLine) {
  const struct {
    const char* caption;
    int numerator, denominator;
  } cases[] = {{"6/8", 6, 8},
               {"<mesure>", 2, 2},
               {"", 2, 2},
               {"Allegro", 2, 2},
               {"12/16", 12, 16},
               {"3/128", 3, 12},  // at most two characters after the '/'
               {"3/4 (vif, en trois)", 3, 4},
               {"mesure 5 / 4", 5, 4},
               {"300/4", 44, 4},  // low 8 bits
               {"2/2\n7/8", 2, 2}};  // the first line only
  for (const auto& c : cases) {
    const TimeSignature t = Mesure(c.caption);
    EXPECT_EQ(t.Numerator, c.numerator) << c.caption;
    EXPECT_EQ(t.Denominator, c.denominator) << c.caption;
  }
}

TEST(Mesure, EmptyNumberIsAnError) {
  const std::pair<const char*, const char*> cases[] = {
      {"/4", "'' n'est pas une valeur entière correcte"},
      {"3/", "'' n'est pas une valeur entière correcte"},
      {"3//4", "'/4' n'est pas une valeur entière correcte"},
      {"99999999999/4", "'99999999999' n'est pas une valeur entière correcte"}};
  for (const auto& [caption, message] : cases) {
    try {
      Mesure(caption);
      ADD_FAILURE() << caption;
    } catch (const MidiFileError& e) {
      EXPECT_STREQ(e.what(), message) << caption;
    }
  }
}

}  // namespace
}  // namespace sonavel
