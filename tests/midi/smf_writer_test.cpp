#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "midi/midi_file_error.h"
#include "midi/smf_writer.h"
#include "smf_test_util.h"

namespace sonavel {
namespace {

using test::Bytes;
using test::ChunkBody;
using test::Hex;
using SysExBytes = std::vector<std::uint8_t>;

std::string TrackHex(TEnregistreurMidi& w, int chunk) { return Hex(ChunkBody(w.FileBytes(), chunk)); }

TEST(SmfWriter, EmptyFileIsHeaderAndConductor) {
  TEnregistreurMidi w("x.mid", 3, 4, 120);
  const std::string file = w.FileBytes();
  ASSERT_EQ(file.size(), 41u);
  EXPECT_EQ(Hex(file.substr(0, 14)), "4D 54 68 64 00 00 00 06 00 01 00 01 01 E0");
  EXPECT_EQ(Hex(file.substr(14)),
            "4D 54 72 6B 00 00 00 13 00 FF 58 04 03 02 18 08 00 FF 51 03 07 A1 20 00 FF 2F 00");
}

TEST(SmfWriter, TempoAsMicrosecondsPerQuarter) {
  const struct {
    std::uint32_t tempo;
    const char* bytes;
  } cases[] = {{60, "0F 42 40"},  {100, "09 27 C0"}, {40, "16 E3 60"}, {6000, "00 27 10"},
               {300, "03 0D 40"}, {37, "18 BE 76"},  // 1621621.6 rounds up
               {0, "FF FF FF"},   {3, "FF FF FF"}};  // beyond 24 bits: the slowest tempo a file holds
  for (const auto& c : cases) {
    TEnregistreurMidi w("x.mid", 4, 4, c.tempo);
    EXPECT_EQ(Hex(w.FileBytes().substr(14 + 20, 3)), c.bytes) << c.tempo;
  }
  // Halves round to even: 60,000,000 / 16 = 3,750,000 exactly; / 7 = 8571428.57 rounds up.
  EXPECT_EQ(MicrosecondsPerQuarter(16), 3750000u);
  EXPECT_EQ(MicrosecondsPerQuarter(7), 8571429u);
}

TEST(SmfWriter, DenominatorAsPowerOfTwo) {
  const std::pair<int, int> cases[] = {{8, 3}, {6, 2}, {1, 0}, {0, 0}, {4, 2}, {255, 7}};
  for (const auto& [den, power] : cases) {
    TEnregistreurMidi w("x.mid", 6, static_cast<std::uint8_t>(den), 120);
    EXPECT_EQ(static_cast<unsigned char>(w.FileBytes()[14 + 13]), power) << den;
  }
}

TEST(SmfWriter, OneNote) {
  TEnregistreurMidi w("x.mid", 4, 4, 120);
  w.SetProgram(1, 1);
  w.WriteNote(1, 0, 3, 64, 0, 1, false);
  EXPECT_EQ(w.TrackCount, 2);
  EXPECT_EQ(TrackHex(w, 2), "00 C0 00 00 E0 00 40 00 90 3C 3F 83 60 90 3C 00 00 FF 2F 00");
  EXPECT_EQ(Hex(w.FileBytes().substr(41, 8)), "4D 54 72 6B 00 00 00 14");
  EXPECT_EQ(Hex(w.FileBytes().substr(10, 2)), "00 02");
}

TEST(SmfWriter, ContinuedNoteLengthensIt) {
  TEnregistreurMidi w("x.mid", 4, 4, 120);
  w.SetProgram(1, 1);
  w.WriteNote(1, 0, 3, 64, 0, 1, false);
  w.WriteNote(1, 0, 3, 64, 0, 0.5, true);
  EXPECT_EQ(TrackHex(w, 2), "00 C0 00 00 E0 00 40 00 90 3C 3F 85 50 90 3C 00 00 FF 2F 00");
}

TEST(SmfWriter, ContinuedNoteWithAnotherBendBendsAtTheJoin) {
  TEnregistreurMidi w("x.mid", 4, 4, 120);
  w.SetProgram(1, 1);
  w.WriteNote(1, 0, 3, 64, 0, 1, false);
  w.WriteNote(1, 0, 3, 64, 50, 1, true);
  EXPECT_EQ(TrackHex(w, 2), "00 C0 00 00 E0 00 40 00 90 3C 3F 83 60 E0 00 50 83 60 90 3C 00 00 FF 2F 00");
}

TEST(SmfWriter, RestsMergeIntoOneDelta) {
  TEnregistreurMidi w("x.mid", 4, 4, 120);
  w.SetProgram(1, 1);
  w.WriteNote(1, 0, 3, 64, 0, 1, false);
  w.WriteRest(1, 1);
  w.WriteRest(1, 0.5);
  w.WriteNote(1, 2, 3, 64, 0, 1, false);
  EXPECT_EQ(TrackHex(w, 2),
            "00 C0 00 00 E0 00 40 00 90 3C 3F 83 60 90 3C 00 "
            "85 50 E0 00 40 00 90 3E 3F 83 60 90 3E 00 00 FF 2F 00");
}

TEST(SmfWriter, ClosingRestTimesTheEndOfTrack) {
  TEnregistreurMidi w("x.mid", 4, 4, 120);
  w.SetProgram(1, 1);
  w.WriteNote(1, 0, 3, 64, 0, 1, false);
  w.WriteRest(1, 2);
  const std::string file = w.FileBytes();
  EXPECT_EQ(Hex(ChunkBody(file, 2)), "00 C0 00 00 E0 00 40 00 90 3C 3F 83 60 90 3C 00 87 40 FF 2F 00");
  EXPECT_EQ(Hex(file.substr(41 + 4, 4)), "00 00 00 15");
}

TEST(SmfWriter, RestFirstStartsTheTrackWithItsDelta) {
  TEnregistreurMidi w("x.mid", 4, 4, 120);
  w.SetProgram(1, 1);
  w.WriteRest(1, 1);
  w.WriteNote(1, 9, 3, 64, 0, 1, false);
  EXPECT_EQ(TrackHex(w, 2), "00 C0 00 83 60 E0 00 40 00 90 45 3F 83 60 90 45 00 00 FF 2F 00");
}

// A system-exclusive event is F0, the length of the rest as a variable-length quantity, the rest
// with its F7; it takes the pending delta, and a note after it is struck anew.
TEST(SmfWriter, SystemExclusiveEvents) {
  const SysExBytes tuning = {0xF0, 0x7F, 0x7F, 0x08, 0x02, 0x00, 0x01, 0x45, 0x45, 0x00, 0x00, 0xF7};
  SysExBytes long200(200, 0x11);
  long200.front() = 0xF0;
  long200.back() = 0xF7;
  const struct {
    const char* name;
    std::function<void(TEnregistreurMidi&)> write;
    std::string track;
  } cases[] = {
      {"at the start", [&](TEnregistreurMidi& w) { w.WriteSysEx(1, tuning); },
       "00 F0 0B 7F 7F 08 02 00 01 45 45 00 00 F7 00 FF 2F 00"},
      {"the shortest", [](TEnregistreurMidi& w) { w.WriteSysEx(1, SysExBytes{0xF0, 0xF7}); }, "00 F0 01 F7 00 FF 2F 00"},
      {"after a rest, taking its delta",
       [&](TEnregistreurMidi& w) {
         w.WriteRest(1, 1);
         w.WriteSysEx(1, SysExBytes{0xF0, 0x7D, 0xF7});
       },
       "83 60 F0 02 7D F7 00 FF 2F 00"},
      {"between a note and its continuation",
       [&](TEnregistreurMidi& w) {
         w.WriteNote(1, 0, 3, 64, 0, 1, false);
         w.WriteSysEx(1, SysExBytes{0xF0, 0x7D, 0xF7});
         w.WriteNote(1, 0, 3, 64, 0, 1, true);
       },
       "00 E0 00 40 00 90 3C 3F 83 60 90 3C 00 00 F0 02 7D F7 00 E0 00 40 00 90 3C 3F 83 60 90 3C 00 00 FF 2F 00"},
      {"not framed: nothing", [](TEnregistreurMidi& w) { w.WriteSysEx(1, SysExBytes{0x7D, 0xF7}); }, ""},
      {"a status byte inside: nothing", [](TEnregistreurMidi& w) { w.WriteSysEx(1, SysExBytes{0xF0, 0x90, 0xF7}); }, ""},
      {"no channel: nothing", [&](TEnregistreurMidi& w) { w.WriteSysEx(17, tuning); }, ""},
  };
  for (const auto& c : cases) {
    TEnregistreurMidi w("x.mid", 4, 4, 120);
    c.write(w);
    EXPECT_EQ(w.TrackCount > 1 ? TrackHex(w, 2) : std::string(), c.track) << c.name;
  }
  // 199 bytes after the F0 take a two-byte length.
  TEnregistreurMidi w("x.mid", 4, 4, 120);
  w.WriteSysEx(1, long200);
  EXPECT_EQ(TrackHex(w, 2).substr(0, 14), "00 F0 81 47 11");
  EXPECT_EQ(ChunkBody(w.FileBytes(), 2).size(), 1u + 1u + 2u + 199u + 4u);
}

TEST(SmfWriter, TracksInChannelOrder) {
  TEnregistreurMidi w("x.mid", 4, 4, 120);
  w.SetProgram(5, 1);
  w.WriteNote(5, 0, 3, 64, 0, 1, false);
  w.SetProgram(2, 1);
  w.WriteNote(2, 0, 3, 64, 0, 1, false);
  const std::string file = w.FileBytes();
  EXPECT_EQ(Hex(file.substr(10, 2)), "00 03");
  EXPECT_EQ(static_cast<unsigned char>(ChunkBody(file, 2)[1]), 0xC1);
  EXPECT_EQ(static_cast<unsigned char>(ChunkBody(file, 3)[1]), 0xC4);
  EXPECT_TRUE(ChunkBody(file, 4).empty());
}

// Rounded one by one, 64 notes of 1/64 beat (7.5 ticks each) would take 512 ticks; taken from the
// cumulative time they take 480, and the track stays in step with a track of one 1-beat note.
TEST(SmfWriter, RoundingNeverAccumulates) {
  TEnregistreurMidi w("x.mid", 4, 4, 120);
  w.SetProgram(1, 1);
  w.SetProgram(2, 1);
  for (int i = 0; i < 64; ++i) w.WriteNote(1, static_cast<std::uint8_t>(i % 2), 3, 64, 0, 1.0 / 64, false);
  w.WriteNote(1, 0, 3, 64, 0, 1, false);
  w.WriteNote(2, 0, 3, 64, 0, 1, false);
  w.WriteNote(2, 0, 3, 64, 0, 1, false);
  const std::string file = w.FileBytes();
  auto totalTicks = [](const std::string& body) {
    // Sum the deltas of a track in which every event after a delta is 3 bytes long except the
    // program change (2 bytes) and the end of track.
    std::uint64_t total = 0;
    std::size_t p = 0;
    while (p < body.size()) {
      std::uint64_t v = 0;
      unsigned char b;
      do {
        b = static_cast<unsigned char>(body[p++]);
        v = v * 128 + (b & 0x7F);
      } while (b & 0x80);
      total += v;
      const auto status = static_cast<unsigned char>(body[p]);
      p += status == 0xFF ? 3 : (status & 0xF0) == 0xC0 ? 2 : 3;
    }
    return total;
  };
  EXPECT_EQ(totalTicks(ChunkBody(file, 2)), 960u);
  EXPECT_EQ(totalTicks(ChunkBody(file, 3)), 960u);
  // Whole-tick durations are written as before: 7.5 ticks alternate 8 and 7 (halves to even).
  EXPECT_EQ(Hex(ChunkBody(file, 2).substr(3, 16)), "00 E0 00 40 00 90 3C 3F 08 90 3C 00 00 E0 00 40");
}

TEST(SmfWriter, ContinueWithoutANoteToContinueWritesAFreshNote) {
  for (const bool afterRest : {false, true}) {
    TEnregistreurMidi w("x.mid", 4, 4, 120);
    w.SetProgram(1, 1);
    if (afterRest) w.WriteRest(1, 1);
    w.WriteNote(1, 0, 3, 64, 0, 1, true);
    EXPECT_EQ(TrackHex(w, 2), afterRest ? "00 C0 00 83 60 E0 00 40 00 90 3C 3F 83 60 90 3C 00 00 FF 2F 00"
                                        : "00 C0 00 00 E0 00 40 00 90 3C 3F 83 60 90 3C 00 00 FF 2F 00");
  }
  // A continuation in another key ends the sounding note and strikes the new one.
  TEnregistreurMidi w("x.mid", 4, 4, 120);
  w.SetProgram(1, 1);
  w.WriteNote(1, 0, 3, 64, 0, 1, false);
  w.WriteNote(1, 0, 4, 64, 0, 1, true);
  EXPECT_EQ(TrackHex(w, 2),
            "00 C0 00 00 E0 00 40 00 90 3C 3F 83 60 90 3C 00 00 E0 00 40 00 90 48 3F 83 60 90 48 00 00 FF 2F 00");
}

TEST(SmfWriter, ArgumentsOutsideTheirRangesKeepTheFileWellFormed) {
  TEnregistreurMidi w("x.mid", 4, 4, 120);
  w.SetProgram(0, 1);
  w.SetProgram(17, 1);
  w.WriteNote(17, 0, 3, 64, 0, 1, false);
  w.WriteRest(-1, 1);
  EXPECT_EQ(w.TrackCount, 1);
  w.SetProgram(1, 0);                        // instrument 0: program 1
  w.WriteNote(1, 0, 9, 64, 0, 1, false);     // key 132: the time passes silently
  w.WriteNote(1, 0, 3, 1, 500, 1, false);    // velocity 1 must not become a note-off; bend beyond range
  EXPECT_EQ(TrackHex(w, 2), "00 C0 00 83 60 E0 7F 7F 00 90 3C 01 83 60 90 3C 00 00 FF 2F 00");
}

TEST(SmfWriter, SaveReplacesTheFileInOnePiece) {
  test::TempDir dir;
  const auto path = dir / "out.mid";
  test::WriteAll(path, "old");
  TEnregistreurMidi w(path.string(), 4, 4, 120);
  w.SetProgram(1, 1);
  w.WriteNote(1, 0, 3, 64, 0, 1, false);
  w.SaveToFile();
  EXPECT_EQ(test::ReadAll(path), w.FileBytes());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(SmfWriter, FailedSaveLosesNothing) {
  test::TempDir dir;
  const auto folder = dir / "taken";
  std::filesystem::create_directory(folder);
  test::WriteAll(folder / "inside", "keep");
  TEnregistreurMidi w(folder.string(), 4, 4, 120);
  try {
    w.SaveToFile();
    FAIL() << "saving over a folder must fail";
  } catch (const MidiFileError& e) {
    EXPECT_EQ(std::string(e.what()), "Ne peut créer le fichier " + folder.string() + " : c'est un dossier");
  }
  EXPECT_EQ(test::ReadAll(folder / "inside"), "keep");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);  // no temporary left

  TEnregistreurMidi missing((dir / "no" / "such.mid").string(), 4, 4, 120);
  EXPECT_THROW(missing.SaveToFile(), MidiFileError);
}

// A note held over columns that each fit: its end lies further from its start than a delta time can
// say. A saturated delta would read back as other notes; the file is refused and nothing written.
TEST(SmfWriter, ADeltaLongerThanAFileCanStateIsRefused) {
  test::TempDir dir;
  const auto path = dir / "long.mid";
  TEnregistreurMidi w(path.string(), 4, 4, 120);
  w.WriteNote(1, 0, 4, 64, 0.0, 300000.0, false);
  w.WriteNote(1, 0, 4, 64, 0.0, 300000.0, true);
  try {
    w.SaveToFile();
    FAIL() << "a delta beyond 0x0FFFFFFF must be refused";
  } catch (const MidiFileError& e) {
    EXPECT_EQ(e.Said(), Message{MessageId::MidiDeltaTooLong});
    EXPECT_EQ(std::string(e.what()).rfind("Une note ou un silence dure plus longtemps qu'un fichier MIDI", 0), 0u);
  }
  EXPECT_FALSE(std::filesystem::exists(path));

  TEnregistreurMidi fits((dir / "fits.mid").string(), 4, 4, 120);
  fits.WriteNote(1, 0, 4, 64, 0.0, 559240.0, false);
  EXPECT_NO_THROW(fits.SaveToFile());
}

TEST(SmfWriter, VariableLengthQuantities) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "00"}, {127, "7F"}, {128, "81 00"}, {480, "83 60"}, {720, "85 50"},
      {0x0FFFFFFF, "FF FF FF 7F"}, {0x10000000, "81 80 80 80 00"}};
  for (const auto& [value, hex] : cases) {
    std::string out;
    AppendVarLen(out, value);
    EXPECT_EQ(Hex(out), hex) << value;
  }
}

}  // namespace
}  // namespace sonavel
