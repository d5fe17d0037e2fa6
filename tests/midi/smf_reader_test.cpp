#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "midi/midi_file_error.h"
#include "midi/smf_reader.h"
#include "smf_test_util.h"

namespace sonavel {
namespace {

using test::Bytes;
using test::Header;
using test::Track;

TLecteurMidi Read(const std::string& data) { return TLecteurMidi(TLecteurMidi::FromBytes{}, data); }

// What the user reads of the damage; empty when there is none.
std::string DamageText(const TLecteurMidi& r) { return r.Damage ? Text(*r.Damage) : ""; }

struct Ev {
  int time, channel, key;
  bool on, note;
  bool operator==(const Ev&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Ev& e) {
  return os << "{" << e.time << ", ch" << e.channel << ", key " << e.key << (e.on ? " on" : " off")
            << (e.note ? "" : " other") << "}";
}

std::vector<Ev> Events(const TLecteurMidi& r) {
  std::vector<Ev> out;
  for (std::size_t i = 0; i < r.NoteList.Count(); ++i) {
    const TEvtNote& e = r.NoteList.Item(i);
    out.push_back({e.Time, e.Channel, e.Key, e.IsOn, e.IsNote});
  }
  return out;
}

TEST(SmfReader, HeaderFields) {
  const struct {
    const char* division;
    int expected;
  } cases[] = {{"01 E0", 480}, {"E7 28", 1000}, {"E8 50", 1920}, {"00 00", 0}};
  for (const auto& c : cases) {
    const auto r = Read(Header(1, 2, c.division));
    EXPECT_EQ(r.Division, c.expected) << c.division;
    EXPECT_EQ(r.Format, 1);
    EXPECT_EQ(r.DeclaredTracks, 2);
    EXPECT_EQ(r.TracksRead, 0);
  }
}

TEST(SmfReader, NoteEventsAndRunningStatus) {
  // Note-offs as note-ons of velocity 0 under running status; a 0x80 note-off with a velocity.
  const auto r = Read(Header(0, 1) + Track("00 92 3C 40  83 60 3C 00  10 83 40 40  10 40 7F  00 FF 2F 00"));
  EXPECT_EQ(Events(r), (std::vector<Ev>{{0, 3, 60, true, true},
                                        {480, 3, 60, false, true},
                                        {496, 4, 64, false, true},  // 0x83 note-off of velocity 0x40
                                        {512, 4, 64, false, true}}));
  EXPECT_EQ(r.TracksRead, 1);
}

TEST(SmfReader, OtherChannelMessagesKeepTheirTime) {
  // A controller with delta 100, then a note-on on channel 4 with delta 20.
  const auto r = Read(Header(0, 1) + Track("64 B3 07 64  14 93 3C 40  00 FF 2F 00"));
  EXPECT_EQ(Events(r), (std::vector<Ev>{{100, 4, 0, true, false}, {120, 4, 60, true, true}}));
}

// Delta times add up per track: two notes on channels 1 and 2 of one track that end together get
// the same time, and every channel of a type-0 file keeps the track's time.
TEST(SmfReader, ChannelsOfOneTrackAreTimedByTheTrack) {
  const auto r = Read(Header(0, 1) + Track("00 90 3C 40  00 91 40 40  64 80 3C 00  00 81 40 00  00 FF 2F 00"));
  EXPECT_EQ(Events(r), (std::vector<Ev>{{0, 1, 60, true, true},  // equal times: the order of the file
                                        {0, 2, 64, true, true},
                                        {100, 1, 60, false, true},
                                        {100, 2, 64, false, true}}));
  // Two tracks each start at time 0.
  const auto two = Read(Header(1, 2) + Track("83 60 90 3C 40 00 FF 2F 00") + Track("83 60 91 3E 40 00 FF 2F 00"));
  EXPECT_EQ(two.NoteList.Item(0).Time, 480);
  EXPECT_EQ(two.NoteList.Item(1).Time, 480);
}

// Running status applies to every channel message: a controller repeated without its status stays
// a controller, and a bend under running status is no phantom note.
TEST(SmfReader, RunningStatusOfControllersAndBends) {
  const auto r = Read(Header(0, 1) +
                      Track("00 B0 07 64  0A 07 50  00 E0 00 40  0A 00 48  00 90 3C 40  00 FF 2F 00"));
  EXPECT_EQ(Events(r), (std::vector<Ev>{{0, 1, 0, true, false}, {10, 1, 0, true, false}, {20, 1, 60, true, true}}));
}

struct Ctl {
  int time, channel, controller, value;
  bool operator==(const Ctl&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Ctl& c) {
  return os << "{" << c.time << ", ch" << c.channel << ", cc " << c.controller << " = " << c.value << "}";
}

std::vector<Ctl> Controls(const TLecteurMidi& r) {
  std::vector<Ctl> out;
  for (const TEvtControl& c : r.Controls) out.push_back({c.Time, c.Channel, c.Controller, c.Value});
  return out;
}

// Bends (controller 0 here), the range controllers 101/100/6/38 and the non-registered parameter
// selections 99/98 are kept per channel and time,
// through running status, across tracks in time order and, at one time, in the order written; other
// controllers are not. Without bends the controls are empty and the note list is unchanged.
TEST(SmfReader, BendsAndRangeControllers) {
  const std::string file =
      Header(1, 2) +
      Track("00 B1 65 00  00 64 00  00 06 0C  00 26 32  00 07 64  00 63 01  00 62 02  0A E1 7F 7F  00 00 40  "
            "00 91 3C 40  05 E1 12 34  00 FF 2F 00") +
      Track("00 E0 00 00  0A 90 3C 40  00 E0 01 40  00 FF 2F 00");
  const auto r = Read(file);
  EXPECT_EQ(Controls(r), (std::vector<Ctl>{{0, 2, 101, 0},
                                           {0, 2, 100, 0},
                                           {0, 2, 6, 12},
                                           {0, 2, 38, 50},
                                           {0, 2, 99, 1},
                                           {0, 2, 98, 2},
                                           {0, 1, 0, 0},
                                           {10, 2, 0, 16383},
                                           {10, 2, 0, 8192},
                                           {10, 1, 0, 8193},
                                           {15, 2, 0, 0x34 * 128 + 0x12}}));
  const TLecteurMidi without(TLecteurMidi::FromBytes{}, file, BendReading::Ignore);
  EXPECT_TRUE(without.Controls.empty());
  EXPECT_EQ(Events(without), Events(r));
}

// The delta time of a bend, a meta event or a system exclusive message carries over to the next
// recorded event, so that a rest written before a bend keeps its length.
TEST(SmfReader, UnrecordedEventsCarryTheirDelta) {
  const auto r = Read(Header(1, 1) + Track("00 90 3C 40  83 60 90 3C 00  83 60 E0 00 40  00 90 3E 40  "
                                           "10 FF 01 01 41  10 F0 03 7E 7F F7  20 90 3E 00  00 FF 2F 00"));
  EXPECT_EQ(Events(r), (std::vector<Ev>{{0, 1, 60, true, true},
                                        {480, 1, 60, false, true},
                                        {960, 1, 62, true, true},
                                        {1024, 1, 62, false, true}}));
}

TEST(SmfReader, MetaAndSystemExclusiveAreSkippedWhole) {
  std::string text(200, '\x41');
  text[5] = static_cast<char>(0x90);  // bytes that would read as events if the text were not skipped
  const std::string track = "00 FF 58 04 06 03 18 08  00 FF 51 03 07 A1 20  00 FF 01 81 48" + test::Hex(text) +
                            " 00 F0 05 7E 7F 09 01 F7  00 90 3C 40  00 FF 2F 00";
  const auto r = Read(Header(1, 1) + Track(track));
  EXPECT_EQ(Events(r), (std::vector<Ev>{{0, 1, 60, true, true}}));
  EXPECT_EQ(r.Numerator, 6);
  EXPECT_EQ(r.Denominator, 8);
}

TEST(SmfReader, ChunksAndTheirLengths) {
  // A track lacking its end of track ends with its length; the next track is read after it.
  auto r = Read(Header(1, 2) + Track("00 90 3C 40") + Track("00 91 3C 40 00 FF 2F 00"));
  EXPECT_EQ(r.NoteList.Count(), 2u);
  EXPECT_EQ(r.TracksRead, 2);
  // Bytes after the end of track belong to the chunk and are skipped with it.
  r = Read(Header(1, 2) + Track("00 FF 2F 00 4D 54 72 6B") + Track("00 91 3C 40 00 FF 2F 00"));
  EXPECT_EQ(Events(r), (std::vector<Ev>{{0, 2, 60, true, true}}));
  // An unknown chunk is skipped by its length; a length of 00 01 00 00 is 65536 bytes.
  r = Read(Header(1, 1) + test::Chunk("XFoo", std::string(65536, '\x90')) + Track("00 90 3C 40"));
  EXPECT_EQ(r.NoteList.Count(), 1u);
  // A header longer than its six bytes (here beyond 32768) is read for them and skipped.
  r = Read(test::Chunk("MThd", Bytes("00 01 00 01 00 60") + std::string(40000, '\x90')) + Track("00 90 3C 40"));
  EXPECT_EQ(r.Division, 96);
  EXPECT_EQ(r.NoteList.Count(), 1u);
}

TEST(SmfReader, TruncatedAndHostileDataEndTheParse) {
  const std::string whole = Header(1, 2) + Track("00 90 3C 40  83 60 3C 00  00 FF 2F 00") + Track("00 91 3E 40  00 FF 2F 00");
  EXPECT_EQ(DamageText(Read(whole)), "");
  // Every cut, at a chunk's boundary, in a chunk's head or in an event, is found, never read as a
  // whole file with fewer notes.
  for (std::size_t n = 1; n < whole.size(); ++n) {
    const auto r = Read(whole.substr(0, n));
    EXPECT_LE(r.NoteList.Count(), 3u) << n;
    EXPECT_TRUE(r.Damage.has_value()) << "cut at " << n;
  }
  // A variable-length quantity stops after four bytes: the fifth is the status.
  auto r = Read(Header(1, 1) + Track("FF FF FF FF 90 3C 40"));
  EXPECT_EQ(Events(r), (std::vector<Ev>{{0x0FFFFFFF, 1, 60, true, true}}));
  // Times beyond 32 bits stay at the largest time.
  std::string far;
  for (int i = 0; i < 10; ++i) far += "FF FF FF 7F B0 07 00 ";
  r = Read(Header(1, 1) + Track(far + "00 90 3C 40"));
  EXPECT_EQ(r.NoteList.Item(r.NoteList.Count() - 1).Time, INT32_MAX);
  EXPECT_EQ(DamageText(r), "");
  // Not a MIDI file at all.
  r = Read("Ceci n'est pas un fichier MIDI, mais du texte.");
  EXPECT_EQ(r.NoteList.Count(), 0u);
  EXPECT_EQ(r.Division, 0);
  EXPECT_NE(DamageText(r), "");
}

// What makes a file unsound is named with the byte where it shows, so that the user can tell a
// cut file from a foreign one.
TEST(SmfReader, DamageIsNamedWithItsByte) {
  const std::string end = " 00 FF 2F 00";
  const struct {
    const char* name;
    std::string bytes;
    MessageId id;
    std::string damage;
  } cases[] = {
      {"fewer tracks than the header states", Header(1, 3) + Track("00 90 3C 40" + end),
       MessageId::MidiTrackCount, "l'en-tête annonce 3 pistes, le fichier en a 1, à l'octet 10"},
      {"more tracks than the header states", Header(0, 1) + Track(end) + Track(end),
       MessageId::MidiTrackCount, "l'en-tête annonce 1 piste, le fichier en a 2, à l'octet 10"},
      {"65535 tracks declared", test::Chunk("MThd", Bytes("00 01 FF FF 00 60")) + Track(end),
       MessageId::MidiTrackCount, "l'en-tête annonce 65535 pistes, le fichier en a 1, à l'octet 10"},
      {"unknown format", test::Chunk("MThd", Bytes("00 07 00 01 00 60")) + Track(end),
       MessageId::MidiUnknownFormat, "format 7 inconnu (0, 1 ou 2), à l'octet 8"},
      {"short header", test::Chunk("MThd", Bytes("00 01 00")) + Track(end),
       MessageId::MidiHeaderShort, "l'en-tête MThd a 3 octets, il en faut 6, à l'octet 4"},
      {"cut in a chunk's head", Header(1, 2) + Track(end) + "MTr",
       MessageId::MidiCutInChunkHead, "le fichier s'arrête dans la tête d'un bloc, à l'octet 26"},
      {"chunk beyond the file", Header(1, 1) + "MTrk" + Bytes("00 00 10 00  00 90 3C 40"),
       MessageId::MidiChunkPastFile, "un bloc « MTrk » annonce 4096 octets, le fichier n'en a plus que 4, à l'octet 18"},
      {"meta event beyond its chunk", Header(1, 1) + Track("00 FF 01 FF FF FF 7F 41 42" + end),
       MessageId::MidiMetaPastChunk, "un événement méta annonce 268435455 octets, son bloc n'en a plus que 6, à l'octet 29"},
      {"system exclusive beyond its chunk", Header(1, 1) + Track("00 F0 8F FF FF 7F 7E 7F" + end),
       MessageId::MidiSysExPastChunk, "un message exclusif annonce 33554431 octets, son bloc n'en a plus que 6, à l'octet 28"},
      {"note cut by its chunk's end", Header(1, 1) + Track("00 90 3C 40  00 90 3E"),
       MessageId::MidiEventPastTrack, "un événement dépasse la fin de son bloc « MTrk », à l'octet 26"},
      {"five-byte number", Header(1, 1) + Track("FF FF FF FF 00 90 3C 40" + end),
       MessageId::MidiVarLenTooLong, "un nombre de longueur variable dépasse quatre octets, à l'octet 22"},
      {"data byte before any status", Header(1, 1) + Track("00 3C 40" + end),
       MessageId::MidiDataWithoutStatus, "un octet de données sans statut avant lui, à l'octet 23"},
      {"a track first", Track(end) + Header(1, 1), MessageId::MidiNoHeaderFirst,
       "il ne commence pas par un en-tête MThd, à l'octet 0"},
      {"two headers", Header(1, 1) + Header(1, 1) + Track(end), MessageId::MidiSecondHeader,
       "un second en-tête MThd, à l'octet 14"},
  };
  for (const auto& c : cases) {
    const auto r = Read(c.bytes);
    ASSERT_TRUE(r.Damage.has_value()) << c.name;
    EXPECT_EQ(r.Damage->Id, c.id) << c.name;
    EXPECT_EQ(Text(*r.Damage), c.damage) << c.name;
  }
  // Padding after every track stated is no damage; running status across a meta event is kept.
  EXPECT_EQ(DamageText(Read(Header(1, 1) + Track("00 90 3C 40  00 FF 01 00  00 3E 40" + end) + std::string(3, '\0'))),
            "");
}

TEST(SmfReader, FileThatCannotBeOpened) {
  try {
    TLecteurMidi r("/no/such/folder/piece.mid");
    FAIL();
  } catch (const MidiFileError& e) {
    EXPECT_STREQ(e.what(), "Ne peut ouvrir le fichier /no/such/folder/piece.mid : fichier ou dossier introuvable");
  }
  test::TempDir dir;
  EXPECT_THROW(TLecteurMidi(dir.Path().string()), MidiFileError);  // a folder
  test::WriteAll(dir / "a.mid", Header(1, 1) + Track("00 90 3C 40"));
  EXPECT_EQ(TLecteurMidi((dir / "a.mid").string()).NoteList.Count(), 1u);
}

// ---- The sort

struct Timed {
  int time, channel, key;
  bool on;
};

std::vector<Timed> Sorted(const std::vector<Timed>& events) {
  TListeNote list;
  for (const Timed& e : events) list.Add(e.time, e.channel, static_cast<std::uint8_t>(e.key), e.on ? 64 : 0, e.on, true);
  list.Sort();
  std::vector<Timed> out;
  for (std::size_t i = 0; i < list.Count(); ++i) {
    const TEvtNote& e = list.Item(i);
    out.push_back({e.Time, e.Channel, e.Key, e.IsOn});
  }
  return out;
}

std::string Text(const std::vector<Timed>& events) {
  std::string out;
  for (const Timed& e : events) {
    out += std::to_string(e.time) + (e.on ? "+" : "-") + std::to_string(e.key) + "/" + std::to_string(e.channel) + " ";
  }
  return out;
}

// Events of one tick keep the order of the file, except that a note that sounds from an earlier tick
// ends before a note of its key starts at that tick: a key struck again is a new note, never one
// that ends at once.
TEST(SmfReaderSort, OrderOfEqualTimes) {
  const struct {
    const char* name;
    std::vector<Timed> events;
    const char* sorted;
  } cases[] = {
      {"empty", {}, ""},
      {"by time, else as read", {{5, 1, 1, true}, {0, 1, 2, true}, {5, 1, 3, true}, {5, 1, 4, true}},
       "0+2/1 5+1/1 5+3/1 5+4/1 "},
      {"a restrike read before the end of the note it follows",
       {{0, 1, 64, true}, {480, 1, 64, true}, {480, 1, 64, false}, {960, 1, 64, false}},
       "0+64/1 480-64/1 480+64/1 960-64/1 "},
      {"a note of no length stays one", {{0, 1, 60, true}, {0, 1, 60, false}}, "0+60/1 0-60/1 "},
      {"only the key's own end moves", {{0, 1, 60, true}, {0, 1, 62, true}, {9, 1, 62, true}, {9, 1, 60, false}, {9, 1, 62, false}},
       "0+60/1 0+62/1 9-60/1 9-62/1 9+62/1 "},
      {"another channel's end stays where it was",
       {{0, 2, 64, true}, {480, 1, 64, true}, {480, 2, 64, false}, {480, 2, 64, true}},
       "0+64/2 480-64/2 480+64/1 480+64/2 "},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(Sorted(c.events)), c.sorted) << c.name;
}

// The same from whole files: format 0, and format 1 with the note's end in another track than the
// note struck again at its tick.
TEST(SmfReaderSort, RestrikeInFilesOfBothFormats) {
  const std::string restrike = "00 90 40 40  83 60 90 40 40  00 80 40 00  83 60 80 40 00  00 FF 2F 00";
  const auto text = [](const TLecteurMidi& r) {
    std::vector<Timed> out;
    for (std::size_t i = 0; i < r.NoteList.Count(); ++i) {
      const TEvtNote& e = r.NoteList.Item(i);
      out.push_back({e.Time, e.Channel, e.Key, e.IsOn});
    }
    return Text(out);
  };
  EXPECT_EQ(text(Read(Header(0, 1) + Track(restrike))), "0+64/1 480-64/1 480+64/1 960-64/1 ");
  EXPECT_EQ(text(Read(Header(1, 2) + Track("00 90 40 40  83 60 90 40 40  00 FF 2F 00") +
                      Track("83 60 80 40 00  83 60 80 40 00  00 FF 2F 00"))),
            "0+64/1 480-64/1 480+64/1 960-64/1 ");
}

// The first tempo and time signature in time, whatever track states them; at one time, the first read.
TEST(SmfReader, FirstTempoAndTimeSignature) {
  const TLecteurMidi r = Read(Header(1, 2) +
                              Track("00 FF 58 04 03 02 18 08  00 FF 51 03 0A 2C 2A  83 60 FF 51 03 07 A1 20  00 FF 2F 00") +
                              Track("00 FF 51 03 0F 42 40  00 FF 58 04 06 03 18 08  00 90 3C 40  00 FF 2F 00"));
  EXPECT_EQ(r.FirstTempo, 0x0A2C2Au);
  EXPECT_EQ(r.FirstNumerator, 3);
  EXPECT_EQ(r.FirstDenominator, 4);
  const TLecteurMidi later = Read(Header(1, 1) + Track("83 60 FF 51 03 0F 42 40  00 FF 2F 00"));
  EXPECT_EQ(later.FirstTempo, 1000000u);
  EXPECT_EQ(later.FirstNumerator, 0);
  const TLecteurMidi none = Read(Header(0, 1) + Track("00 90 3C 40  00 FF 2F 00"));
  EXPECT_EQ(none.FirstTempo, 0u);
}

}  // namespace
}  // namespace sonavel
