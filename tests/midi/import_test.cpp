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
  int leftOut;
};

Imported Import(int division, const std::vector<Note>& notes, std::int32_t resolution) {
  const TLecteurMidi reader(TLecteurMidi::FromBytes{}, Smf(division, notes));
  ImportedMidi imported = ImportMidi(reader, resolution);
  // No tempo in the file: the standard's 120 quarter notes a minute, which position 151 plays exactly.
  EXPECT_EQ(imported.Value.TempoPosition, 151);
  EXPECT_EQ(imported.Value.MeasureText, "<mesure>");
  return {std::move(imported.Value.Rows), imported.Resolution, imported.NotesLeftOut};
}

using Rows = std::vector<std::vector<std::string>>;

TEST(MidiImport, NotesSilencesAndChannels) {
  // Two notes; the same with a beat of silence between, which keeps its column.
  EXPECT_EQ(Import(480, {{0, 1, 60, true}, {480, 1, 60, false}, {480, 1, 62, true}, {960, 1, 62, false}}, 1).rows,
            (Rows{{"1", "1"}, {"3C", "D"}}));
  EXPECT_EQ(Import(480, {{0, 1, 60, true}, {480, 1, 60, false}, {960, 1, 62, true}, {1440, 1, 62, false}}, 1).rows,
            (Rows{{"1", "1", "1"}, {"3C", "S", "D"}}));
  // Two channels.
  EXPECT_EQ(Import(480, {{0, 1, 60, true}, {0, 2, 64, true}, {480, 2, 64, false}, {960, 1, 60, false}}, 1).rows,
            (Rows{{"1", "1"}, {"3C", "="}, {"3E", "S"}}));
  // A file without notes: row 0 and one column of a beat.
  EXPECT_EQ(Import(480, {}, 1).rows, (Rows{{"1"}}));
}

TEST(MidiImport, ColumnLengths) {
  // 3/4 of a beat at four columns per quarter note.
  auto r = Import(480, {{0, 1, 60, true}, {360, 1, 60, false}}, 4);
  EXPECT_EQ(r.rows, (Rows{{"3/4"}, {"3C"}}));
  EXPECT_EQ(r.resolution, 4);
  // A late first note: its start is rounded up to the next column; the time before is a silence.
  r = Import(480, {{130, 1, 69, true}, {480, 1, 69, false}}, 4);
  EXPECT_EQ(r.rows, (Rows{{"1/2", "1/2"}, {"S", "3A"}}));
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
  // Two note-ons in one column: the later in the sorted list wins, with the octave it needs, and the
  // other is counted as left out.
  const auto chord = Import(480, {{0, 1, 60, true}, {0, 1, 62, true}, {480, 1, 62, false}, {480, 1, 60, false}}, 1);
  EXPECT_EQ(chord.rows, (Rows{{"1"}, {"3D"}}));
  EXPECT_EQ(chord.leftOut, 1);
  // Keys below 24 (under C0) take the nearest spelling in octave 0, those lower still an octave or
  // two up: the notation has no octave below 0.
  EXPECT_EQ(Import(480, {{0, 1, 23, true}, {480, 1, 23, false}, {480, 1, 20, true}, {960, 1, 20, false},
                         {960, 1, 11, true}, {1440, 1, 11, false}, {1440, 1, 60, true}, {1920, 1, 60, false}}, 1).rows,
            (Rows{{"1", "1", "1", "1"}, {"0Cb+1", "Cbb-8", "Cb+1", "3C"}}));
  EXPECT_EQ(Import(480, {{0, 1, 127, true}, {480, 1, 127, false}}, 1).rows, (Rows{{"1"}, {"8G"}}));
  // A note never ended: the last column is removed with it, and the note counted as left out.
  const auto unended = Import(480, {{0, 1, 60, true}, {480, 1, 60, false}, {960, 1, 62, true}}, 1);
  EXPECT_EQ(unended.rows, (Rows{{"1", "1"}, {"3C", "S"}}));
  EXPECT_EQ(unended.leftOut, 1);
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
  // The difference is measured from what is written: A3 is the key itself, D3 lies 1.955 cents below
  // its key, so the D's bend of 30.08 cents is 32.04 cents from the D written.
  EXPECT_EQ(report.UnmatchedBends, 2);
  EXPECT_NEAR(report.LargestDifference, 1232 * 200.0 / 8192 + 1.955, 1e-3);  // 32.03
  EXPECT_EQ(UnmatchedBendsMessage(report),
            "2 notes infléchies sans orthographe exacte, écrites sur leur touche (écart maximal 32.03 cents entre ce "
            "qui est écrit et ce que joue le fichier)");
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
            (Rows{{"1", "1", "1"}, {"3C", "D", "="}, {"S", "S", "S"}, {"S", "S", "3E"}}));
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
            (Rows{{"1", "1", "1", "1", "1"}, {"S", "3C", "D", "=", "="}, {"S", "S", "S", "3E", "F"}}));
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
            (Rows{{"1", "1", "1"}, {"S", "3C", "4D"}}));
}

// The octave written follows the notes written: of a chord on one channel the note dropped leaves
// no octave behind, and the notes after it sound where the file plays them.
TEST(MidiImport, OctaveAfterAChordOnOneChannel) {
  const auto r = Import(480,
                        {{0, 1, 48, true}, {480, 1, 48, false}, {480, 1, 84, true}, {480, 1, 88, true},
                         {960, 1, 84, false}, {960, 1, 88, false}, {960, 1, 86, true}, {1440, 1, 86, false},
                         {1440, 1, 91, true}, {1920, 1, 91, false}, {1920, 1, 84, true}, {2400, 1, 84, false}},
                        1);
  EXPECT_EQ(r.rows, (Rows{{"1", "1", "1", "1", "1"}, {"2C", "5E", "D", "G", "C"}}));
  EXPECT_EQ(r.leftOut, 1);
}

// Hand-built files of both formats: a key struck again at the tick its note ends, then held; the
// end of a note and the start of the next note of its key at one tick written in either order; a
// voice that first sounds late; a rest of every voice. Each comes back with every note in time.
TEST(MidiImport, HandBuiltFilesKeepEveryNoteInTime) {
  const struct {
    const char* name;
    std::string file;
    Rows rows;
  } cases[] = {
      {"format 0: restrike then hold",
       test::Header(0, 1) + test::Track("00 90 40 40  83 60 80 40 00  00 90 40 40  87 40 80 40 00  00 90 41 40  "
                                        "83 60 80 41 00  00 FF 2F 00"),
       {{"1", "2", "1"}, {"3E", "E", "F"}}},
      {"format 0: the new note read before the old one's end",
       test::Header(0, 1) + test::Track("00 90 40 40  83 60 90 40 40  00 90 40 00  83 60 80 40 00  00 FF 2F 00"),
       {{"1", "1"}, {"3E", "E"}}},
      {"format 1: the end in another track than the new note",
       test::Header(1, 3) + test::Track("00 FF 2F 00") + test::Track("00 90 40 40  83 60 90 40 40  00 FF 2F 00") +
           test::Track("83 60 80 40 00  83 60 80 40 00  00 FF 2F 00"),
       {{"1", "1"}, {"3E", "E"}}},
      {"format 1: a voice first sounding late, a rest of every voice",
       test::Header(1, 2) + test::Track("00 90 3C 40  83 60 80 3C 00  87 40 90 3E 40  83 60 80 3E 00  00 FF 2F 00") +
           test::Track("83 60 91 40 40  83 60 81 40 00  00 FF 2F 00"),
       {{"1", "1", "1", "1"}, {"3C", "S", "S", "D"}, {"S", "3E", "S", "S"}}},
  };
  for (const auto& c : cases) {
    const TLecteurMidi reader(TLecteurMidi::FromBytes{}, c.file);
    EXPECT_EQ(ImportMidi(reader, 1).Value.Rows, c.rows) << c.name;
  }
}

// The first tempo becomes the nearest position of the tempo bar, said when it is not exact; the
// first time signature becomes the measure line.
TEST(MidiImport, TempoAndTimeSignatureOfTheFile) {
  const struct {
    const char* conductor;
    int position;
    const char* measure;
    std::vector<std::string> notices;
  } cases[] = {
      {"00 FF 58 04 03 02 18 08  00 FF 51 03 0A D5 70", 130, "3/4", {}},  // 710,000 µs: 84.51 a minute
      {"00 FF 51 03 0A 2C 2A  00 FF 58 04 06 03 18 08", 134, "6/8",
       {"Le tempo du fichier, 90 battements par minute, n'a pas de position exacte : la tablature joue à 89.55 "
        "battements par minute (position 134)"}},
      {"00 FF 51 03 00 C3 50", 196, "<mesure>", {}},                      // 50,000 µs: 1200 a minute
      {"00 FF 51 03 07 A1 20  83 60 FF 51 03 0F 42 40", 151, "<mesure>", {}},  // the first one counts
      {"00 FF 51 03 FF FF FF", 40, "<mesure>",
       {"Le tempo du fichier, 3.58 battements par minute, n'a pas de position exacte : la tablature joue à 37.27 "
        "battements par minute (position 40)"}},
  };
  for (const auto& c : cases) {
    const TLecteurMidi reader(TLecteurMidi::FromBytes{},
                              test::Header(1, 2) + test::Track(std::string(c.conductor) + " 00 FF 2F 00") +
                                  test::Track("00 90 3C 40  83 60 80 3C 00  00 FF 2F 00"));
    const ImportedMidi imported = ImportMidi(reader, 1);
    EXPECT_EQ(imported.Value.TempoPosition, c.position) << c.conductor;
    EXPECT_EQ(imported.Value.MeasureText, c.measure) << c.conductor;
    EXPECT_EQ(ImportNotices(imported), c.notices) << c.conductor;
  }
}

// How close a bent note must sound to a spelling: half a bend step at the channel's range, plus a
// thousandth of a cent. At 12 semitones a step is 0.146 cent: E3-1 from another tool, 0.07 cent off,
// is an E3-1; at 2 semitones the export's own rounding is the most. Data entries after a
// non-registered parameter no longer set the range.
TEST(MidiImport, SpellingToleranceFollowsTheBendRange) {
  const std::string range12 = "00 B0 65 00  00 64 00  00 06 0C  00 26 00  ";
  const auto import = [](const std::string& track, std::vector<std::string>& notices) {
    const TLecteurMidi reader(TLecteurMidi::FromBytes{}, test::Header(0, 1) + test::Track(track + " 00 FF 2F 00"));
    const ImportedMidi imported = ImportMidi(reader, 1);
    notices = ImportNotices(imported);
    return imported.Value.Rows.at(1);
  };
  std::vector<std::string> notices;
  // Bend 8059 at 12 semitones: E3-1 within 0.07 cent.
  EXPECT_EQ(import(range12 + "00 E0 7B 3E  00 90 40 40  83 60 80 40 00", notices), (std::vector<std::string>{"3E-1"}));
  EXPECT_TRUE(notices.empty());
  // NRPN 99/98 then a data entry: the range stays 12 semitones.
  EXPECT_EQ(import(range12 + "00 B0 63 01  00 62 02  00 06 40  00 E0 7B 3E  00 90 40 40  83 60 80 40 00", notices),
            (std::vector<std::string>{"3E-1"}));
  // A 7/4 above the just C3, written on its key: the difference is measured from the A#3 written.
  EXPECT_EQ(import("00 E0 13 34  00 90 46 40  83 60 80 46 00", notices), (std::vector<std::string>{"3A#"}));
  EXPECT_EQ(notices, (std::vector<std::string>{
                         "1 note infléchie sans orthographe exacte, écrite sur leur touche (écart 50.72 cents entre ce "
                         "qui est écrit et ce que joue le fichier)"}));
  // At 2 semitones the E3-1's own bend (7391) is 0.005 cent off; one step more is 0.02 cent off: not
  // the E3-1.
  EXPECT_EQ(import("00 E0 5F 39  00 90 40 40  83 60 80 40 00", notices), (std::vector<std::string>{"3E-1"}));
  EXPECT_EQ(import("00 E0 60 39  00 90 40 40  83 60 80 40 00", notices), (std::vector<std::string>{"3E"}));
}

// In a file that bends its notes, a note left at the centre is spelled by the same rule: F flat plus
// a comma and C double sharp less a comma lie a thousandth of a cent from their keys. A file that
// bends nothing imports its keys with sharps.
TEST(MidiImport, CentredNotesOfABentFile) {
  const std::string centred = "00 E0 00 40  00 90 40 40  83 60 80 40 00  00 E0 00 40  00 90 3E 40  83 60 80 3E 00  ";
  const auto rows = [](const std::string& track) {
    const TLecteurMidi reader(TLecteurMidi::FromBytes{}, test::Header(0, 1) + test::Track(track + " 00 FF 2F 00"));
    return ImportMidi(reader, 1).Value.Rows.at(1);
  };
  EXPECT_EQ(rows(centred + "00 E0 5F 39  00 90 40 40  83 60 80 40 00"), (std::vector<std::string>{"3Fb+1", "C##-1", "E-1"}));
  EXPECT_EQ(rows(centred), (std::vector<std::string>{"3E", "D"}));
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
  // The refusal nests the reader's damage whole, identifier and arguments.
  const TLecteurMidi reader(TLecteurMidi::FromBytes{}, beyond);
  ASSERT_TRUE(reader.Damage.has_value());
  try {
    ImportMidi(reader, 96);
    ADD_FAILURE();
  } catch (const MidiFileError& e) {
    EXPECT_EQ(e.Said().Id, MessageId::MidiImportDamaged);
    EXPECT_EQ(std::vector<std::string>(e.Said().Args.begin() + 2, e.Said().Args.end()), reader.Damage->Args);
  }
}

}  // namespace
}  // namespace sonavel
