#include <gtest/gtest.h>

#include <string>

#include "notation/exact_pitch.h"
#include "notation/lattice.h"

namespace sonavel {
namespace {

LatticePoint PointOf(const std::string& cellText, bool pythagorean = false) {
  const auto pitches = VoicePitches({cellText}, pythagorean);
  EXPECT_TRUE(pitches.at(0)) << cellText;
  return pitches.at(0) ? LatticePosition(*pitches[0]) : LatticePoint{-999, -999};
}

// Cells as they are typed, placed on the plane of fifths and thirds.
TEST(Lattice, CellsSitWhereTheChainOfFifthsAndTheCommasPutThem) {
  const struct {
    const char* text;
    LatticePoint point;
  } cases[] = {
      {"C", {0, 0}},      {"E-1", {0, 1}},   {"G", {1, 0}},    // a just major triad is a triangle
      {"E", {4, 0}},      {"A-1", {-1, 1}},  {"B-1", {1, 1}},  // the Pythagorean third; just thirds above F and G
      {"F", {-1, 0}},     {"F#", {6, 0}},    {"Bb", {-2, 0}},  // accidentals move seven fifths
      {"Eb+1", {1, -1}},  {"C+2", {8, -2}},  {"D-3", {-10, 3}},
      {"C5", {0, 0}},     {"G0-1", {-3, 1}}, {"4B#", {12, 0}},  // octaves never move a point
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PointOf(c.text), c.point) << c.text;
  }
}

// A point's name is the cell text that sounds it, octave left out.
TEST(Lattice, PointsAreNamedAsTheNotationWritesThem) {
  for (const char* text : {"C", "E-1", "G", "E", "A-1", "F", "F#", "Bb", "Eb+1", "C+2", "D-3", "B#", "Fb", "Ebb-2",
                           "C##+11", "Gb-5"}) {
    EXPECT_EQ(LatticeName(PointOf(text)), text);
  }
}

TEST(Lattice, ACommaIsTheStepFourAcrossOneDown) {
  for (const char* base : {"C", "E", "Gb", "D#3", "4Bb"}) {
    const LatticePoint p = PointOf(base);
    const LatticePoint raised = PointOf(std::string(base) + "+1");
    EXPECT_EQ(raised.Fifths - p.Fifths, 4) << base;
    EXPECT_EQ(raised.Thirds - p.Thirds, -1) << base;
  }
}

TEST(Lattice, ThePythagoreanModeKeepsEveryPointOnTheLineOfFifths) {
  EXPECT_EQ(PointOf("E-1", true), (LatticePoint{4, 0}));
  EXPECT_EQ(PointOf("A+3", true), (LatticePoint{3, 0}));
}

}  // namespace
}  // namespace sonavel
