#include <gtest/gtest.h>

#include "consort/scala_file.h"

namespace sonavel {
namespace {

std::vector<std::string> Degrees(const std::vector<std::vector<std::string>>& voices, bool pythagorean = false) {
  std::vector<std::vector<std::optional<ExactPitch>>> pitches;
  for (const auto& v : voices) pitches.push_back(VoicePitches(v, pythagorean));
  std::vector<std::string> out;
  for (const ScaleDegree& d : TablatureScale(pitches)) out.push_back(d.Text);
  return out;
}

using Texts = std::vector<std::string>;

TEST(ScalaFile, DegreesAreTheExactRatios) {
  const std::vector<std::vector<std::string>> justScale = {
      {"C3", "D", "E-1", "F", "G", "A-1", "B-1", "C4", "Bb+1", "F#-1"}};
  EXPECT_EQ(Degrees(justScale), (Texts{"9/8", "5/4", "4/3", "45/32", "3/2", "5/3", "9/5", "15/8", "2/1"}));
  // Without the commas: the Pythagorean degrees (Bb is then 16/9, and F# 729/512).
  EXPECT_EQ(Degrees(justScale, true), (Texts{"9/8", "81/64", "4/3", "729/512", "3/2", "27/16", "16/9", "243/128", "2/1"}));
  // A comma pump: the comma itself becomes a degree.
  EXPECT_EQ(Degrees({{"C3", "A-1", "D-1", "G-1", "C-1"}}), (Texts{"10/9", "40/27", "5/3", "160/81", "2/1"}));
}

TEST(ScalaFile, ReferenceIsTheLowestNoteOfTheFirstColumnThatSounds) {
  // The first column is silent; in the second, E2 under G3: 1/1 is E, and C sounds 8/5 above it.
  EXPECT_EQ(Degrees({{"S", "G3", "="}, {"", "E2-1", "C3"}}), (Texts{"6/5", "8/5", "2/1"}));
  // Holds sound the note before them; a hold after a silence sounds nothing.
  EXPECT_EQ(Degrees({{"S", "=", "D3", "="}}), (Texts{"2/1"}));
  EXPECT_THROW(Degrees({{"S", "=", ""}}), EmptyScaleError);
}

TEST(ScalaFile, RatiosTooLargeAreWrittenInCents) {
  // Twenty commas: 81^20/80^20 does not fit in 31 bits.
  const auto d = Degrees({{"C3", "C+20"}});
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0], "430.12579");
  EXPECT_EQ(d[1], "2/1");
}

TEST(ScalaFile, FileText) {
  const std::vector<std::vector<std::optional<ExactPitch>>> v = {VoicePitches({"A3", "E4"}, false)};
  EXPECT_EQ(ScalaText("quinte.scl", "Étude à\nla quinte", TablatureScale(v)),
            "! quinte.scl\nÉtude à la quinte\n2\n3/2\n2/1\n");
}

}  // namespace
}  // namespace sonavel
