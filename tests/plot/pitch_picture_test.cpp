#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "consort/grid_tablature.h"
#include "consort/memory_grid.h"
#include "plot/pitch_picture.h"
#include "tabfile/chaine_source.h"
#include "tabfile/tablature_file.h"

namespace sonavel {
namespace {

using Rows = std::vector<std::vector<std::string>>;

MemoryGrid GridOf(Rows rows) {
  MemoryGrid grid;
  FillGrid(grid, std::move(rows));
  return grid;
}

MemoryGrid Example(const char* name) {
  TChaineSource source(LoadTablatureText(std::string(SONAVEL_EXAMPLES) + "/" + name));
  return GridOf(source.ReadTablature().Value.Rows);
}

std::vector<PitchMark> MarksOf(const PitchPicture& picture, int voice) {
  return {picture.Marks.begin() + static_cast<std::ptrdiff_t>(picture.VoiceStarts[voice - 1]),
          picture.Marks.begin() + static_cast<std::ptrdiff_t>(picture.VoiceStarts[voice])};
}

// The lesson of the comma pump: its bass walks C2 F1 D2-1 G1-1 C2-1 ... and reaches C2-2, two
// commas under where it began, before it returns to C2.
TEST(PitchPicture, TheCommaPumpBassDriftsTwoCommasDownAndComesBack) {
  const PitchPicture picture = BuildPitchPicture(Example("pompe-du-comma.snv"), {});
  ASSERT_EQ(picture.Voices, 4);
  const std::vector<PitchMark> bass = MarksOf(picture, 4);
  ASSERT_EQ(bass.size(), 10u);
  EXPECT_NEAR(bass[0].Cents, 2394.135, 0.0005);  // C2: key 48, 5.865 cents under it
  EXPECT_NEAR(bass[0].Cents - bass[8].Cents, 43.013, 0.0005);
  EXPECT_EQ(bass[8].Column, 8);
  EXPECT_NEAR(bass[9].Cents, bass[0].Cents, 1e-9);
  EXPECT_NEAR(picture.LowestCents, 1692.180 - 21.506, 0.0005);  // F1-1
  // Durations 1 1 1 1 2 1 1 1 2 4: the columns start where their beats say.
  EXPECT_EQ(picture.ColumnStarts, (std::vector<double>{0, 1, 2, 3, 4, 6, 7, 8, 9, 11, 15}));
}

TEST(PitchPicture, HoldsExtendTheBarOfTheNoteTheyHold) {
  const PitchPicture picture = BuildPitchPicture(Example("pompe-du-comma.snv"), {});
  // G3 | A3-1 = | B3-2 | C4-1 = | D4-2 = | E4-3 | E4-1
  const std::vector<PitchMark> soprano = MarksOf(picture, 1);
  const std::vector<std::pair<int, int>> spans = {{0, 1}, {1, 3}, {3, 4}, {4, 6}, {6, 8}, {8, 9}, {9, 10}};
  ASSERT_EQ(soprano.size(), spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i) {
    EXPECT_EQ(soprano[i].Column, spans[i].first) << i;
    EXPECT_EQ(soprano[i].EndColumn, spans[i].second) << i;
    EXPECT_FALSE(soprano[i].Glide);
  }
}

// One voice's cells and the marks drawn for them: (column, end column, glide).
TEST(PitchPicture, EachVoiceDrawsWhatItSounds) {
  struct Mark {
    int column, end;
    bool glide;
    bool operator==(const Mark&) const = default;
  };
  const struct {
    const char* why;
    std::vector<std::string> cells;
    std::vector<Mark> marks;
  } cases[] = {
      {"holds join their note", {"A", "=", "=", "B"}, {{0, 3, false}, {3, 4, false}}},
      {"a hold after a silence is silent", {"A", "S", "=", "B"}, {{0, 1, false}, {3, 4, false}}},
      {"a hold in the first column is silent", {"=", "A"}, {{1, 2, false}}},
      {"a faulty cell and the holds after it are left out", {"A", "AB", "=", "C"}, {{0, 1, false}, {3, 4, false}}},
      {"an empty cell is a silence", {"A", "", "A"}, {{0, 1, false}, {2, 3, false}}},
      {"a glide spans its start column", {"E3~", "E3-1", "="}, {{0, 1, true}, {1, 3, false}}},
      {"a held note glides from its hold", {"A", "=~", "A+1", "="}, {{0, 1, false}, {1, 2, true}, {2, 4, false}}},
      {"glides in a chain", {"A~", "A+1~", "A+2"}, {{0, 1, true}, {1, 2, true}, {2, 3, false}}},
      {"a glide to a faulty target stays level", {"A~", "B"}, {{0, 1, false}}},
      {"a glide into a hold is a held note", {"A~", "="}, {{0, 2, false}}},
      {"a glide into a silence ends there", {"A~", "S"}, {{0, 1, false}}},
      {"a key beyond MIDI does not sound", {"A8", "=", "A3"}, {{2, 3, false}}},
      {"a bad correction is faulty", {"A+", "C"}, {{1, 2, false}}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> durations(c.cells.size(), "1");
    const PitchPicture picture = BuildPitchPicture(GridOf({durations, c.cells}), {});
    std::vector<Mark> got;
    for (const PitchMark& m : picture.Marks) got.push_back({m.Column, m.EndColumn, m.Glide});
    EXPECT_EQ(got, c.marks) << c.why;
  }
}

TEST(PitchPicture, AGlideRunsFromItsPitchToItsTargets) {
  const PitchPicture picture = BuildPitchPicture(GridOf({{"1", "1"}, {"A~", "A+1"}}), {});
  ASSERT_EQ(picture.Marks.size(), 2u);
  EXPECT_NEAR(picture.Marks[0].Cents, 4500.0, 1e-9);  // A3 is key 69
  EXPECT_NEAR(picture.Marks[0].EndCents, 4521.506, 0.0005);
  EXPECT_NEAR(picture.Marks[1].Cents, picture.Marks[0].EndCents, 1e-9);
  EXPECT_NEAR(picture.HighestCents, 4521.506, 0.0005);
}

TEST(PitchPicture, ThePythagoreanModeLeavesTheCommasOut) {
  const Rows rows = {{"1", "1"}, {"C2", "C2-2"}};
  const PitchPicture just = BuildPitchPicture(GridOf(rows), {});
  const PitchPicture pythagorean = BuildPitchPicture(GridOf(rows), {.Pythagorean = true});
  ASSERT_EQ(just.Marks.size(), 2u);
  EXPECT_NEAR(just.Marks[0].Cents - just.Marks[1].Cents, 43.013, 0.0005);
  ASSERT_EQ(pythagorean.Marks.size(), 2u) << "C2 then C2: two notes of one pitch stay two notes";
  EXPECT_EQ(pythagorean.Marks[0].Cents, pythagorean.Marks[1].Cents);
  EXPECT_EQ(pythagorean.Marks[1].Point, pythagorean.Marks[0].Point);
}

TEST(PitchPicture, MutedVoicesAreMarkedAndVoicesBeyondSixteenNeverSound) {
  Rows rows = {{"1"}};
  for (int v = 1; v <= 17; ++v) rows.push_back({"C"});
  PitchOptions options;
  options.Mute[2] = true;
  const PitchPicture picture = BuildPitchPicture(GridOf(rows), options);
  ASSERT_EQ(picture.Marks.size(), 17u);
  for (const PitchMark& mark : picture.Marks) {
    EXPECT_EQ(mark.Muted, mark.Voice == 2 || mark.Voice == 17) << mark.Voice;
    EXPECT_EQ(picture.MutedVoices[mark.Voice - 1], mark.Muted);
  }
}

TEST(PitchPicture, ColumnsWithoutAReadableDurationTakeNoRoom) {
  const PitchPicture picture =
      BuildPitchPicture(GridOf({{"1/2", "0", "1/0", "-3", "x", "3/2"}, {"A", "B", "C", "D", "E", "F"}}), {});
  // "-3" reads as 3 (signs are dropped) and "x" as 1, as the player reads them.
  EXPECT_EQ(picture.ColumnStarts, (std::vector<double>{0, 0.5, 0.5, 0.5, 3.5, 4.5, 6}));
}

TEST(PitchPicture, NothingSoundingGivesAnEmptyPicture) {
  const PitchPicture picture = BuildPitchPicture(GridOf({{"1", "1"}, {"S", ""}, {"3", "="}}), {});
  EXPECT_TRUE(picture.Marks.empty());
  EXPECT_EQ(picture.Voices, 2);
  EXPECT_EQ(picture.VoiceStarts, (std::vector<std::size_t>{0, 0, 0}));
}

// The marks a view needs from a column on, and the lattice of what sounds in a column.
TEST(PitchPicture, ViewsFindTheMarksAndPitchClassesOfAColumn) {
  PitchOptions options;
  const PitchPicture picture = BuildPitchPicture(Example("pompe-du-comma.snv"), options);
  // Voice 1 holds A3-1 over columns 1 and 2.
  const std::size_t i = FirstMarkFrom(picture, 1, 2);
  EXPECT_EQ(picture.Marks[i].Column, 1);
  EXPECT_EQ(FirstMarkFrom(picture, 1, 10), picture.VoiceStarts[1]);
  // Column 1: C3 G3 E3-1 C2, a just triad; column 3: A3-1, F3 held, D3-1 and D2-1.
  EXPECT_EQ(SoundingPoints(picture, 0), (std::vector<LatticePoint>{{0, 0}, {0, 1}, {1, 0}}));
  EXPECT_EQ(SoundingPoints(picture, 2), (std::vector<LatticePoint>{{-2, 1}, {-1, 0}, {-1, 1}}));
  options.Mute[1] = true;
  EXPECT_EQ(SoundingPoints(BuildPitchPicture(Example("pompe-du-comma.snv"), options), 2),
            (std::vector<LatticePoint>{{-2, 1}, {-1, 0}}));
  // The pump's drift shows on the lattice: C2-2 is two comma steps from C.
  const std::vector<LatticePoint> all = AllPoints(picture);
  EXPECT_TRUE(std::binary_search(all.begin(), all.end(), LatticePoint{-8, 2}));
  EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

}  // namespace
}  // namespace sonavel
