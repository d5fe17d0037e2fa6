#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "consort/consort.h"
#include "consort/export_midi.h"
#include "consort_fixture.h"
#include "midi/smf_writer.h"
#include "notation/cellule.h"
#include "notation/tuning.h"

namespace sonavel {
namespace {

using testing::ConsortFixture;

// One event of a channel track, at its absolute tick.
struct Event {
  std::int64_t tick;
  int status;
  int data1;
  int data2;
};

std::string TrackBody(const std::string& file, int chunk) {
  std::size_t pos = 0;
  for (int i = 0; pos + 8 <= file.size(); ++i) {
    std::uint32_t len = 0;
    for (int k = 4; k < 8; ++k) len = (len << 8) | static_cast<unsigned char>(file[pos + k]);
    if (i == chunk) return file.substr(pos + 8, len);
    pos += 8 + len;
  }
  return {};
}

// The events of a track written by our writer (every event with its own status byte).
std::vector<Event> Events(const std::string& body) {
  std::vector<Event> out;
  std::int64_t tick = 0;
  std::size_t p = 0;
  while (p < body.size()) {
    unsigned char b;
    std::int64_t delta = 0;
    do {
      b = static_cast<unsigned char>(body[p++]);
      delta = delta * 128 + (b & 0x7F);
    } while (b & 0x80);
    tick += delta;
    const int status = static_cast<unsigned char>(body[p++]);
    if (status == 0xFF) {
      out.push_back({tick, status, static_cast<unsigned char>(body[p]), 0});
      break;
    }
    const int d1 = static_cast<unsigned char>(body[p++]);
    const int d2 = (status & 0xF0) == 0xC0 ? 0 : static_cast<unsigned char>(body[p++]);
    out.push_back({tick, status, d1, d2});
  }
  return out;
}

struct Exported {
  bool result;
  std::string file;
};

Exported Export(ConsortFixture& f, int instrument = 1) {
  TEnregistreurMidi writer("x.mid", 4, 4, 120);
  const bool result = f.consort->ExportMidi(writer, instrument);
  return {result, writer.FileBytes()};
}

std::string TrackHex(const std::string& file, int chunk) {
  std::string out;
  char buf[4];
  for (const char c : TrackBody(file, chunk)) {
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned char>(c));
    if (!out.empty()) out.push_back(' ');
    out += buf;
  }
  return out;
}

// Right after the program change: registered parameter 0 (bend range) = 2 semitones 0 cents, then the
// null parameter, each message with its own status byte.
#define Rpn0 "00 B0 65 00 00 B0 64 00 00 B0 06 02 00 B0 26 00 00 B0 65 7F 00 B0 64 7F"

TEST(ExportMidi, VoicesAsTracks) {
  const struct {
    std::vector<std::string> durations;
    std::vector<std::string> voice;
    const char* track;
  } cases[] = {
      // Holds lengthen the note.
      {{"1", "1", "1"}, {"A3", "=", "="}, "00 C0 00 " Rpn0 " 00 E0 00 40 00 90 45 3F 8B 20 90 45 00 00 FF 2F 00"},
      // A silence and a hold after it: one rest, and the track ends at its delta.
      {{"1", "1"}, {"S", "="}, "00 C0 00 " Rpn0 " 87 40 FF 2F 00"},
      // A silence first.
      {{"1", "1"}, {"S", "A3"}, "00 C0 00 " Rpn0 " 83 60 E0 00 40 00 90 45 3F 83 60 90 45 00 00 FF 2F 00"},
      // A key beyond 127 is a rest of its length.
      {{"1", "1"}, {"A9", "A3"}, "00 C0 00 " Rpn0 " 83 60 E0 00 40 00 90 45 3F 83 60 90 45 00 00 FF 2F 00"},
      // Its hold too.
      {{"1", "1/2", "1"}, {"A9", "=", "A3"}, "00 C0 00 " Rpn0 " 85 50 E0 00 40 00 90 45 3F 83 60 90 45 00 00 FF 2F 00"},
  };
  for (const auto& c : cases) {
    ConsortFixture f({c.durations, c.voice});
    const Exported e = Export(f);
    EXPECT_TRUE(e.result);
    // A key beyond 127 is a fault of the check, exported on the answer "&Oui".
    EXPECT_EQ(f.prompts.AskedList().empty(), c.voice[0] != "A9") << c.voice[0];
    EXPECT_EQ(TrackHex(e.file, 2), c.track) << c.voice[0] << " " << c.voice[1];
  }
}

TEST(ExportMidi, PythagoreanModeLeavesTheCommasOut) {
  for (const bool pythagorean : {false, true}) {
    ConsortFixture f({{"1"}, {"A3+1"}});
    f.consort->SetPythagorean(pythagorean);
    const auto events = Events(TrackBody(Export(f).file, 2));
    const std::int64_t bend = events[7].data1 + 128 * events[7].data2;
    EXPECT_EQ(bend, pythagorean ? 8192 : BendValue(Tuning().SyntonicComma)) << pythagorean;
  }
}

// 'A3~' then 'A3+1': the note, then eight steps of 0.05 beat from 0 towards a comma, then the
// target for the rest of the column.
TEST(ExportMidi, GlideInEightSteps) {
  ConsortFixture f({{"1", "1"}, {"A3~", "A3+1"}});
  const auto events = Events(TrackBody(Export(f).file, 2));
  const double comma = Tuning().SyntonicComma;
  std::vector<Event> expected = {{0, 0xC0, 0, 0},    {0, 0xB0, 101, 0}, {0, 0xB0, 100, 0},   {0, 0xB0, 6, 2},
                                 {0, 0xB0, 38, 0},   {0, 0xB0, 101, 127}, {0, 0xB0, 100, 127}, {0, 0xE0, 0, 64},
                                 {0, 0x90, 69, 63}};
  for (int j = 1; j <= 8; ++j) {
    const std::int64_t bend = BendValue(comma * j / 8);
    expected.push_back({480 + 24 * j, 0xE0, static_cast<int>(bend % 128), static_cast<int>(bend / 128)});
  }
  expected.push_back({960, 0x90, 69, 0});
  expected.push_back({960, 0xFF, 0x2F, 0});
  ASSERT_EQ(events.size(), expected.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].tick, expected[i].tick) << i;
    EXPECT_EQ(events[i].status, expected[i].status) << i;
    EXPECT_EQ(events[i].data1, expected[i].data1) << i;
    EXPECT_EQ(events[i].data2, expected[i].data2) << i;
  }
  EXPECT_NEAR(comma * 7 / 8, 18.818, 0.001);
}

// Every note-on ends with a note-off of its key, at no earlier time, whatever the glide.
void ExpectWellFormed(const std::string& file, int chunk, std::int64_t endTick) {
  const auto events = Events(TrackBody(file, chunk));
  std::map<int, int> sounding;
  std::int64_t last = 0;
  for (const Event& e : events) {
    EXPECT_GE(e.tick, last);
    last = e.tick;
    if ((e.status & 0xF0) == 0x90 && e.data2 > 0) ++sounding[e.data1];
    if ((e.status & 0xF0) == 0x90 && e.data2 == 0) {
      EXPECT_GT(sounding[e.data1], 0) << "note-off of key " << e.data1 << " at " << e.tick;
      --sounding[e.data1];
    }
  }
  for (const auto& [key, count] : sounding) EXPECT_EQ(count, 0) << "key " << key << " never ended";
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().tick, endTick);
}

TEST(ExportMidi, GlidesStayWellFormed) {
  const struct {
    std::vector<std::string> durations;
    std::vector<std::string> voice;
    std::int64_t endTick;
  } cases[] = {
      {{"1", "1", "1"}, {"A3~", "A4+1", "="}, 1440},   // target in another octave: the sounding key bends
      {{"1", "1/4", "1"}, {"A3~", "A3+1", "C3"}, 1080}, // glide shorter than its steps: compressed
      {{"1", "1/3", "1/3", "1/3"}, {"A3~", "A3+1~", "A3", "="}, 960},
      {{"1", "1"}, {"C9~", "C9+1"}, 960},              // nothing sounds to glide
      {{"1", "1"}, {"A3~", "B3"}, 960},                // a faulty glide exported on request
  };
  for (const auto& c : cases) {
    ConsortFixture f({c.durations, c.voice});
    const Exported e = Export(f);
    EXPECT_TRUE(e.result);
    SCOPED_TRACE(c.voice[0] + " " + c.voice[1]);
    ExpectWellFormed(e.file, 2, c.endTick);
  }
}

// A glide into another octave bends the key that sounds, as playback does: one note-on, one note-off.
TEST(ExportMidi, GlideIntoAnotherOctaveBendsTheSoundingKey) {
  ConsortFixture f({{"1", "1"}, {"A3~", "A4+1"}});
  const auto events = Events(TrackBody(Export(f).file, 2));
  int ons = 0, offs = 0, bends = 0;
  for (const Event& e : events) {
    if (e.status == 0x90) {
      EXPECT_EQ(e.data1, 69);
      ++(e.data2 > 0 ? ons : offs);
    }
    if (e.status == 0xE0) ++bends;
  }
  EXPECT_EQ(ons, 1);
  EXPECT_EQ(offs, 1);
  EXPECT_EQ(bends, 1 + 8);
}

TEST(ExportMidi, DeclinedQuestionWritesNothing) {
  ConsortFixture f({{"1", "1"}, {"C3", "X"}});
  f.prompts.Script(Answer::No);
  TEnregistreurMidi writer("x.mid", 4, 4, 120);
  EXPECT_FALSE(f.consort->ExportMidi(writer, 1));
  ASSERT_EQ(f.prompts.AskedList().size(), 1u);
  EXPECT_EQ(f.prompts.AskedList()[0].Kind, PromptKind::Confirmation);
  EXPECT_EQ(f.prompts.AskedList()[0].Choices, Buttons::YesNo);
  EXPECT_EQ(f.prompts.AskedList()[0].Text, "La tablature a peut-être des fautes de syntaxe. Enregistrer quand même ?");
  EXPECT_EQ(writer.TrackCount, 1);
  EXPECT_EQ(writer.FileBytes().size(), 41u);
}

TEST(ExportMidi, AcceptedQuestionExportsFaultyCellsAsParsed) {
  ConsortFixture f({{"1", "1"}, {"C3", "3"}});  // "Note non trouvée"
  f.prompts.Script(Answer::Yes);
  const Exported e = Export(f);
  EXPECT_TRUE(e.result);
  EXPECT_EQ(f.prompts.AskedList().size(), 1u);
  EXPECT_EQ(f.consort->CellAt(1, 1)->ErrorText, cell_messages::NoLetter);
  ExpectWellFormed(e.file, 2, 960);
}

TEST(ExportMidi, EveryVoiceUpToSixteen) {
  std::vector<std::vector<std::string>> rows = {{"1", "1/3", "2/3"}};
  for (int v = 1; v <= 18; ++v) rows.push_back({"C3", "=", "D3"});
  ConsortFixture f(rows);
  f.consort->SetMuted(2, true);  // muted voices are exported too
  TEnregistreurMidi writer("x.mid", 4, 4, 120);
  EXPECT_TRUE(f.consort->ExportMidi(writer, 0));
  EXPECT_EQ(writer.TrackCount, 17);
  const std::string file = writer.FileBytes();
  for (int chunk = 2; chunk <= 17; ++chunk) {
    const auto events = Events(TrackBody(file, chunk));
    EXPECT_EQ(events[0].status, 0xC0 + chunk - 2);
    EXPECT_EQ(events[0].data1, 0);  // instrument 0 is program 1
    ExpectWellFormed(file, chunk, 960);
  }
  EXPECT_TRUE(TrackBody(file, 18).empty());
}

}  // namespace
}  // namespace sonavel
