#include <gtest/gtest.h>

#include <algorithm>

#include "consort/midi_import.h"
#include "midi/midi_file_error.h"
#include "midi/smf_reader.h"
#include "smf_test_util.h"

namespace sonavel {
namespace {

struct Note {
  int tick, channel, key;
  bool on;
};

void AppendVarLen(std::string& out, std::uint32_t v) {
  std::string groups(1, static_cast<char>(v & 0x7F));
  while (v >>= 7) groups.insert(groups.begin(), static_cast<char>((v & 0x7F) | 0x80));
  out += groups;
}

// A type-0 file with the events in the order given (ticks must not decrease).
std::string Smf(int division, const std::vector<Note>& notes) {
  std::string events;
  int now = 0;
  for (const Note& n : notes) {
    AppendVarLen(events, static_cast<std::uint32_t>(n.tick - now));
    now = n.tick;
    events.push_back(static_cast<char>((n.on ? 0x90 : 0x80) + n.channel - 1));
    events.push_back(static_cast<char>(n.key));
    events.push_back(static_cast<char>(n.on ? 0x40 : 0));
  }
  events += test::Bytes("00 FF 2F 00");
  std::string division2;
  division2.push_back(static_cast<char>((division >> 8) & 0xFF));
  division2.push_back(static_cast<char>(division & 0xFF));
  return test::Header(0, 1, test::Hex(division2)) + test::Chunk("MTrk", events);
}

struct Imported {
  std::vector<std::vector<std::string>> rows;
  std::int32_t resolution;
};

Imported Import(int division, const std::vector<Note>& notes, std::int32_t resolution) {
  const TLecteurMidi reader(TLecteurMidi::FromBytes{}, Smf(division, notes));
  ImportedMidi imported = ImportMidi(reader, resolution);
  EXPECT_EQ(imported.Value.TempoPosition, ImportTempoPosition);
  return {std::move(imported.Value.Rows), imported.Resolution};
}

using Rows = std::vector<std::vector<std::string>>;

TEST(MidiImport, NotesSilencesAndChannels) {
  // Two notes; the same with a beat of silence between, which makes no column.
  EXPECT_EQ(Import(480, {{0, 1, 60, true}, {480, 1, 60, false}, {480, 1, 62, true}, {960, 1, 62, false}}, 1).rows,
            (Rows{{"1", "1"}, {"3C", "D"}}));
  EXPECT_EQ(Import(480, {{0, 1, 60, true}, {480, 1, 60, false}, {960, 1, 62, true}, {1440, 1, 62, false}}, 1).rows,
            (Rows{{"1", "1"}, {"3C", "D"}}));
  // Two channels.
  EXPECT_EQ(Import(480, {{0, 1, 60, true}, {0, 2, 64, true}, {480, 2, 64, false}, {960, 1, 60, false}}, 1).rows,
            (Rows{{"1", "1"}, {"3C", "="}, {"3E", "S"}}));
  // A file without notes: row 0 and one empty column.
  EXPECT_EQ(Import(480, {}, 1).rows, (Rows{{""}}));
}

TEST(MidiImport, ColumnLengths) {
  // 3/4 of a beat at four columns per quarter note.
  auto r = Import(480, {{0, 1, 60, true}, {360, 1, 60, false}}, 4);
  EXPECT_EQ(r.rows, (Rows{{"3/4"}, {"3C"}}));
  EXPECT_EQ(r.resolution, 4);
  // A late first note: its start is rounded up to the next column; the time before makes no column.
  r = Import(480, {{130, 1, 69, true}, {480, 1, 69, false}}, 4);
  EXPECT_EQ(r.rows, (Rows{{"1/2"}, {"3A"}}));
}

TEST(MidiImport, ResolutionUsed) {
  const struct {
    int division;
    std::int32_t wanted;
    std::int32_t used;
  } cases[] = {
      {480, 1, 1},   {480, 2, 2},    {480, 16, 16},  {480, 64, 16}, {480, 256, 16}, {384, 64, 64},
      {384, 256, 64}, {97, 4, 1},    // an odd division: one column per quarter note
      {480, 0, 1},   {480, -5, 1},   // no item selected
      {1, 8, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Import(c.division, {{0, 1, 60, true}, {c.division, 1, 60, false}}, c.wanted).resolution, c.used)
        << c.division << " " << c.wanted;
  }
  EXPECT_STREQ(ResolutionItems[ItemOfResolution(16)], "1/16 - quadruple croche");
  EXPECT_EQ(ResolutionOfItem(-1), 1);
  EXPECT_EQ(ResolutionOfItem(6), 64);
}

TEST(MidiImport, NearlyWholeBeatRestartsCoarser) {
  // 378 ticks of 384 would be 63/64: the import starts over at 32 columns per quarter note.
  const auto r = Import(384, {{0, 1, 60, true}, {378, 1, 60, false}}, 64);
  EXPECT_EQ(r.rows, (Rows{{"1"}, {"3C"}}));
  EXPECT_EQ(r.resolution, 32);
  EXPECT_STREQ(ResolutionItems[ItemOfResolution(r.resolution)], "1/32 - quintuple croche");
}

TEST(MidiImport, CellTexts) {
  // Two note-ons at one tick: the later in the sorted list wins, without octave in the same octave.
  EXPECT_EQ(Import(480, {{1, 1, 60, true}, {2, 1, 62, true}, {480, 1, 62, false}, {481, 1, 60, false}}, 1).rows,
            (Rows{{"1"}, {"D"}}));
  // Keys below 24 have a negative octave.
  EXPECT_EQ(Import(480, {{0, 1, 10, true}, {480, 1, 10, false}}, 1).rows, (Rows{{"1"}, {"-2A#"}}));
  // A negative octave is written on every cell: the notation cannot read it, and a cell without it
  // would silently sound in the octave of the cell before.
  EXPECT_EQ(Import(480, {{0, 1, 10, true}, {480, 1, 10, false}, {480, 1, 11, true}, {960, 1, 11, false}}, 1).rows,
            (Rows{{"1", "1"}, {"-2A#", "-2B"}}));
  EXPECT_EQ(Import(480, {{0, 1, 127, true}, {480, 1, 127, false}}, 1).rows, (Rows{{"1"}, {"8G"}}));
  // A note never ended: the last column is removed with it.
  EXPECT_EQ(Import(480, {{0, 1, 60, true}, {480, 1, 60, false}, {960, 1, 62, true}}, 1).rows,
            (Rows{{"1"}, {"3C"}}));
}

TEST(MidiImport, LateChannelAddsRows) {
  EXPECT_EQ(Import(480,
                   {{0, 1, 60, true},
                    {480, 1, 60, false},
                    {480, 1, 62, true},
                    {960, 3, 64, true},
                    {1440, 1, 62, false},
                    {1440, 3, 64, false}},
                   1)
                .rows,
            (Rows{{"1", "1", "1"}, {"3C", "D", "="}, {"", "S", "S"}, {"", "S", "3E"}}));
}

// Legato: the next note-on comes before the previous note-off in the same column. The note-off of a
// key that no longer sounds must not silence the voice.
TEST(MidiImport, NoteOffOfAReplacedKeyKeepsTheVoiceSounding) {
  EXPECT_EQ(Import(480,
                   {{1, 1, 60, true},
                    {481, 1, 62, true},
                    {482, 1, 60, false},
                    {961, 2, 64, true},
                    {1441, 2, 65, true},
                    {1921, 1, 62, false},
                    {1922, 2, 65, false}},
                   1)
                .rows,
            (Rows{{"1", "1", "1", "1"}, {"3C", "D", "=", "="}, {"", "S", "3E", "F"}}));
  // A stray note-off of a silent voice writes no hold into its cell.
  EXPECT_EQ(Import(480,
                   {{0, 1, 60, true}, {0, 2, 64, true}, {480, 1, 60, false}, {960, 1, 62, false}, {1440, 2, 64, false}},
                   1)
                .rows,
            (Rows{{"1", "1", "1"}, {"3C", "S", "S"}, {"3E", "=", "="}}));
}

// A silence of one voice while another holds its note keeps its column: only a silence common to all
// voices makes no column.
TEST(MidiImport, SoundingVoiceKeepsItsColumn) {
  EXPECT_EQ(Import(480,
                   {{0, 1, 60, true},
                    {0, 2, 64, true},
                    {480, 1, 60, false},
                    {960, 1, 62, true},
                    {1440, 1, 62, false},
                    {1440, 2, 64, false}},
                   1)
                .rows,
            (Rows{{"1", "1", "1"}, {"3C", "S", "D"}, {"3E", "=", "="}}));
}

// A note-off in another octave must not change the octave that the next cell counts from.
TEST(MidiImport, OctaveFollowsTheCellsNote) {
  EXPECT_EQ(Import(480,
                   {{1, 1, 72, true},
                    {2, 1, 60, true},
                    {481, 1, 72, false},
                    {482, 1, 74, true},
                    {961, 1, 74, false},
                    {962, 1, 60, false}},
                   1)
                .rows,
            (Rows{{"1", "1"}, {"3C", "4D"}}));
}

TEST(MidiImport, FaultsOfTheFile) {
  const TLecteurMidi zero(TLecteurMidi::FromBytes{}, Smf(0, {{0, 1, 60, true}, {10, 1, 60, false}}));
  EXPECT_THROW(ImportMidi(zero, 4), MidiFileError);
  const TLecteurMidi text(TLecteurMidi::FromBytes{}, "pas un fichier MIDI");
  EXPECT_THROW(ImportMidi(text, 4), MidiFileError);
  try {
    ImportMidiFile("/no/such.mid", 4);
    FAIL();
  } catch (const MidiFileError& e) {
    EXPECT_STREQ(e.what(), "Ne peut ouvrir le fichier /no/such.mid");
  }
}

}  // namespace
}  // namespace sonavel
