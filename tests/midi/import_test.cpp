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
  // Keys below 24 (under C0) take the nearest spelling in octave 0, those lower still an octave or
  // two up: the notation has no octave below 0.
  EXPECT_EQ(Import(480, {{0, 1, 23, true}, {480, 1, 23, false}, {480, 1, 20, true}, {960, 1, 20, false},
                         {960, 1, 11, true}, {1440, 1, 11, false}, {1440, 1, 60, true}, {1920, 1, 60, false}}, 1).rows,
            (Rows{{"1", "1", "1", "1"}, {"0Cb+1", "Cbb-8", "Cb+1", "3C"}}));
  EXPECT_EQ(Import(480, {{0, 1, 127, true}, {480, 1, 127, false}}, 1).rows, (Rows{{"1"}, {"8G"}}));
  // A note never ended: the last column is removed with it.
  EXPECT_EQ(Import(480, {{0, 1, 60, true}, {480, 1, 60, false}, {960, 1, 62, true}}, 1).rows,
            (Rows{{"1"}, {"3C"}}));
}

// A file from another tool: registered parameter 0 sets the bend range to 12 semitones (running
// status), and the bends then mean six times as much as at the default ±2 semitones.
TEST(MidiImport, BendsWithTheRangeTheFileSets) {
  const std::string notes =
      "00 E0 68 44  00 90 45 40  83 60 90 45 00  00 E0 50 49  00 90 3E 40  83 60 90 3E 00  00 FF 2F 00";
  const std::string range = "00 B0 65 00  00 64 00  00 06 0C  00 26 00  00 65 7F  00 64 7F  ";
  const auto import = [](const std::string& track, BendReading bends, ImportPitchReport& report) {
    const TLecteurMidi reader(TLecteurMidi::FromBytes{}, test::Header(0, 1) + test::Track(track), bends);
    const ImportedMidi imported = ImportMidi(reader, 1);
    report = imported.Pitches;
    return imported.Value.Rows.at(1);
  };
  ImportPitchReport report;
  // 8808 on A is Bb within 0.01 cent, 9424 on D is E-1 within 0.02 cent.
  EXPECT_EQ(import(range + notes, BendReading::Read, report), (std::vector<std::string>{"3Bb", "E-1"}));
  EXPECT_EQ(report.UnmatchedBends, 0);
  EXPECT_EQ(UnmatchedBendsMessage(report), "");
  // At ±2 semitones the same bends are 15.04 and 30.08 cents: no spelling, the keys, and a report.
  EXPECT_EQ(import(notes, BendReading::Read, report), (std::vector<std::string>{"3A", "D"}));
  EXPECT_EQ(report.UnmatchedBends, 2);
  EXPECT_NEAR(report.LargestDifference, 1232 * 200.0 / 8192, 1e-9);
  EXPECT_EQ(UnmatchedBendsMessage(report),
            "2 notes infléchies sans orthographe exacte, écrites sur la touche la plus proche (écart maximal 30.08 cents)");
  // Without the bends: the keys, and nothing to report.
  EXPECT_EQ(import(range + notes, BendReading::Ignore, report), (std::vector<std::string>{"3A", "D"}));
  EXPECT_EQ(report.UnmatchedBends, 0);
}

// An equal-tempered file imports as without bends, whether its bends sit at the centre or are absent.
TEST(MidiImport, CentredBendsChangeNothing) {
  const std::string track = "00 E0 00 40  00 90 3D 40  83 60 E0 00 40  00 90 3D 00  00 90 46 40  83 60 90 46 00  00 FF 2F 00";
  for (const BendReading bends : {BendReading::Read, BendReading::Ignore}) {
    const TLecteurMidi reader(TLecteurMidi::FromBytes{}, test::Header(0, 1) + test::Track(track), bends);
    EXPECT_EQ(ImportMidi(reader, 1).Value.Rows, (Rows{{"1", "1"}, {"3C#", "A#"}}));
  }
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
    EXPECT_STREQ(e.what(), "Ne peut ouvrir le fichier /no/such.mid : fichier ou dossier introuvable");
  }
}

// Files that are not whole, and files whose tablature no reader would accept, import nothing and
// say why.
TEST(MidiImport, DamagedOrTooLargeFilesAreRefusedWithTheirReason) {
  const std::string whole = Smf(96, {{0, 1, 60, true}, {96, 1, 60, false}});
  std::string beyond = whole;
  beyond.replace(18, 4, std::string("\0\0\x10\0", 4));  // the track says 4096 bytes; 12 follow
  std::vector<Note> many;
  // A note every two ticks, at the finest resolution: 2 rows by 270,000 columns.
  for (int i = 0; i < 270000; ++i) many.push_back({2 * i, 1, 60 + (i % 2), true});
  const struct {
    std::string bytes;
    std::string message;
  } cases[] = {
      {beyond, "Le fichier MIDI  est abîmé (un bloc « MTrk » annonce 4096 octets, le fichier n'en a plus que 12, à l'octet 18) : "
               "il ne peut être importé"},
      {"MTrk" + whole.substr(4), "Le fichier MIDI  est abîmé (il ne commence pas par un en-tête MThd, à l'octet 0) : il ne peut être importé"},
      {Smf(96, many), "Le fichier MIDI  donnerait une tablature de "},
  };
  for (const auto& c : cases) {
    const TLecteurMidi reader(TLecteurMidi::FromBytes{}, c.bytes);
    try {
      ImportMidi(reader, 96);
      ADD_FAILURE() << c.message;
    } catch (const MidiFileError& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
    }
  }
}

}  // namespace
}  // namespace sonavel
