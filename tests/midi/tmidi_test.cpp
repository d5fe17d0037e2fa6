#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "midi/recording_backend.h"
#include "midi/tmidi.h"
#include "tests/midi/tuning_receiver.h"

namespace sonavel {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Output {
  Output() : recorder(new RecordingBackend()), midi(std::unique_ptr<MidiBackend>(recorder)) {}
  RecordingBackend* recorder;  // owned by midi
  TMidi midi;
};

struct ByteCase {
  const char* name;
  std::function<void(TMidi&)> send;
  Bytes expected;
};

class TMidiBytes : public ::testing::TestWithParam<ByteCase> {};

TEST_P(TMidiBytes, SendsExactly) {
  Output out;
  GetParam().send(out.midi);
  EXPECT_EQ(out.recorder->Bytes(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, TMidiBytes,
    ::testing::Values(
        ByteCase{"AllNotesOffChannel1", [](TMidi& m) { m.AllNotesOff(1); }, {0xB0, 0x7B, 0x00}},
        ByteCase{"AllNotesOffChannel16", [](TMidi& m) { m.AllNotesOff(16); }, {0xBF, 0x7B, 0x00}},
        ByteCase{"ProgramOneChannel1", [](TMidi& m) { m.ProgramChange(1, 1); }, {0xC0, 0x00}},
        ByteCase{"Program128Channel3", [](TMidi& m) { m.ProgramChange(3, 128); }, {0xC2, 0x7F}},
        ByteCase{"NoteOnBendFirst", [](TMidi& m) { m.NoteOn(1, 9, 3, 64, 0.0); },
                 {0xE0, 0x00, 0x40, 0x90, 0x45, 0x3F}},
        ByteCase{"NoteOnMiddleCChannel10", [](TMidi& m) { m.NoteOn(10, 0, 3, 64, 50.0); },
                 {0xE9, 0x00, 0x50, 0x99, 0x3C, 0x3F}},
        ByteCase{"BendCentre", [](TMidi& m) { m.PitchBend(1, 0.0); }, {0xE0, 0x00, 0x40}},
        ByteCase{"BendPlusOneCent", [](TMidi& m) { m.PitchBend(1, 1.0); }, {0xE0, 0x29, 0x40}},
        ByteCase{"BendMinusOneCent", [](TMidi& m) { m.PitchBend(1, -1.0); }, {0xE0, 0x57, 0x3F}},
        ByteCase{"BendPlusFifty", [](TMidi& m) { m.PitchBend(1, 50.0); }, {0xE0, 0x00, 0x50}},
        ByteCase{"BendMinusFifty", [](TMidi& m) { m.PitchBend(1, -50.0); }, {0xE0, 0x00, 0x30}},
        ByteCase{"BendLowestEnd", [](TMidi& m) { m.PitchBend(1, -200.0); }, {0xE0, 0x00, 0x00}},
        ByteCase{"BendHalfTiesToEven", [](TMidi& m) { m.PitchBend(1, 0.01220703125); }, {0xE0, 0x00, 0x40}},
        ByteCase{"BendOddChannelCentre", [](TMidi& m) { m.PitchBend(7, 0.0); }, {0xE6, 0x00, 0x40}},
        ByteCase{"BendChannel16NearTop", [](TMidi& m) { m.PitchBend(16, 199.98); }, {0xEF, 0x7F, 0x7F}},
        ByteCase{"RawBend", [](TMidi& m) { m.PitchBendRaw(2, 0x15, 0x2A); }, {0xE1, 0x15, 0x2A}},
        // Bad input: dropped or clamped, never a data byte of 128 or more.
        ByteCase{"ChannelZeroDropped", [](TMidi& m) { m.AllNotesOff(0); }, {}},
        ByteCase{"Channel17Dropped", [](TMidi& m) { m.NoteOn(17, 9, 3, 64, 0.0); }, {}},
        ByteCase{"ProgramZeroClampedToOne", [](TMidi& m) { m.ProgramChange(1, 0); }, {0xC0, 0x00}},
        ByteCase{"Program129ClampedTo128", [](TMidi& m) { m.ProgramChange(1, 129); }, {0xC0, 0x7F}},
        ByteCase{"KeyAbove127Dropped", [](TMidi& m) { m.NoteOn(1, 11, 9, 64, 0.0); }, {}},
        ByteCase{"KeyBelowZeroDropped", [](TMidi& m) { m.NoteOn(1, 0, -3, 64, 0.0); }, {}},
        ByteCase{"OctaveByteWrapNeverPlays", [](TMidi& m) { m.NoteOn(1, 0, -128, 64, 0.0); }, {}},
        // The byte is one below the velocity, never 0: a note-on of velocity 0 would end the note.
        ByteCase{"VelocityZeroStillStrikes", [](TMidi& m) { m.NoteOn(1, 9, 3, 0, 0.0); },
                 {0xE0, 0x00, 0x40, 0x90, 0x45, 0x01}},
        ByteCase{"VelocityOneStillStrikes", [](TMidi& m) { m.NoteOn(1, 9, 3, 1, 0.0); },
                 {0xE0, 0x00, 0x40, 0x90, 0x45, 0x01}},
        ByteCase{"VelocityTwoIsByteOne", [](TMidi& m) { m.NoteOn(1, 9, 3, 2, 0.0); },
                 {0xE0, 0x00, 0x40, 0x90, 0x45, 0x01}},
        ByteCase{"VelocityAboveClamped", [](TMidi& m) { m.NoteOn(1, 9, 3, 300, 0.0); },
                 {0xE0, 0x00, 0x40, 0x90, 0x45, 0x7F}},
        ByteCase{"BendAboveRangeClamped", [](TMidi& m) { m.PitchBend(1, 250.0); }, {0xE0, 0x7F, 0x7F}},
        ByteCase{"BendBelowRangeClamped", [](TMidi& m) { m.PitchBend(1, -1.0e9); }, {0xE0, 0x00, 0x00}},
        ByteCase{"BendNotANumberCentred",
                 [](TMidi& m) { m.PitchBend(1, std::numeric_limits<double>::quiet_NaN()); },
                 {0xE0, 0x00, 0x40}},
        ByteCase{"RawBendHalvesClamped", [](TMidi& m) { m.PitchBendRaw(1, 200, -5); }, {0xE0, 0x7F, 0x00}}),
    [](const ::testing::TestParamInfo<ByteCase>& c) { return std::string(c.param.name); });

// A system-exclusive message is framed by F0 and F7 in one place; data that would put a status byte
// inside it is dropped whole.
TEST(TMidiSysEx, FramesTheDataAndDropsWhatCannotBeOne) {
  const struct {
    const char* name;
    Bytes data;
    Bytes sent;
  } cases[] = {
      {"a tuning request", {0x7E, 0x7F, 0x08, 0x00, 0x00}, {0xF0, 0x7E, 0x7F, 0x08, 0x00, 0x00, 0xF7}},
      {"no data at all", {}, {0xF0, 0xF7}},
      {"the highest data byte", {0x7F}, {0xF0, 0x7F, 0xF7}},
      {"a status byte inside", {0x7E, 0x90, 0x01}, {}},
      {"an end mark inside", {0x01, 0xF7}, {}},
  };
  for (const auto& c : cases) {
    Output out;
    out.midi.SystemExclusive(c.data);
    EXPECT_EQ(out.recorder->Bytes(), c.sent) << c.name;
    EXPECT_EQ(SysExMessage(c.data), c.sent) << c.name;
  }
}

TEST(TMidiSysEx, KeepsItsPlaceAndItsStampAmongTheShortMessages) {
  Output out;
  out.recorder->SetClock([] { return std::int64_t{0}; });
  out.midi.AllNotesOff(1);
  out.midi.SetStamp(5'000);
  out.midi.SystemExclusive(Bytes{0x7D, 0x01});
  out.midi.ClearStamp();
  out.midi.ProgramChange(2, 3);
  EXPECT_EQ(out.recorder->Bytes(), (Bytes{0xB0, 0x7B, 0x00, 0xF0, 0x7D, 0x01, 0xF7, 0xC1, 0x02}));
  const auto& events = out.recorder->Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_TRUE(events[1].Stamped);
  EXPECT_EQ(events[1].TimeNs, 5'000'000);
  EXPECT_FALSE(events[2].Stamped);
}

TEST(TMidi, NoDataByteEverHasBitSevenSet) {
  Output out;
  for (int channel = -2; channel <= 18; ++channel) {
    for (int value : {-1000, -1, 0, 1, 63, 64, 127, 128, 129, 255, 256, 100000}) {
      out.midi.AllNotesOff(channel);
      out.midi.ProgramChange(channel, value);
      out.midi.PitchBendRaw(channel, value, value);
      out.midi.PitchBend(channel, value * 0.5);
      for (int octave : {-128, -3, 0, 3, 8, 9, 127}) {
        out.midi.NoteOn(channel, value % 12, static_cast<std::int8_t>(octave), value, value * 0.25);
      }
    }
  }
  ASSERT_FALSE(out.recorder->Events().empty());
  for (const auto& e : out.recorder->Events()) {
    EXPECT_NE(e.Packed & 0x80, 0u) << std::hex << e.Packed;
    EXPECT_EQ(e.Packed & 0xFF80'8000u, 0u) << std::hex << e.Packed;
  }
}

TEST(TMidiStartUp, ResetsEveryChannelSilentOnProgramOne) {
  Output out;
  EXPECT_TRUE(out.midi.OpenDevice());
  EXPECT_EQ(out.midi.OpenResult, 0);
  EXPECT_TRUE(out.recorder->Opened());
  Bytes expected;
  for (int c = 0; c < 16; ++c) {
    const auto nibble = static_cast<std::uint8_t>(c);
    expected.insert(expected.end(), {static_cast<std::uint8_t>(0xB0 | nibble), 0x7B, 0x00,
                                     static_cast<std::uint8_t>(0xC0 | nibble), 0x00});
  }
  EXPECT_EQ(out.recorder->Bytes(), expected);
}

// Records sends and the close in one list, to check their order.
class JournalBackend : public MidiBackend {
 public:
  explicit JournalBackend(std::vector<std::string>& journal) : journal_(journal) {}
  int OutputCount() override { return 1; }
  int OpenDefault() override {
    journal_.push_back("open");
    return 0;
  }
  void Send(std::uint32_t packed) override { journal_.push_back(std::to_string(packed)); }
  void Close() override { journal_.push_back("close"); }

 private:
  std::vector<std::string>& journal_;
};

TEST(TMidiShutDown, EveryChannelGetsAllNotesOffBeforeTheClose) {
  std::vector<std::string> journal;
  {
    TMidi midi{std::make_unique<JournalBackend>(journal)};
    midi.OpenDevice();
    journal.clear();
    midi.CloseDevice();
    std::vector<std::string> expected;
    for (int c = 0; c < 16; ++c) expected.push_back(std::to_string(0x7B00 + 0xB0 + c));
    expected.push_back("close");
    EXPECT_EQ(journal, expected);
    journal.clear();
    midi.CloseDevice();  // twice is harmless
    EXPECT_TRUE(journal.empty());
  }
  EXPECT_TRUE(journal.empty()) << "the destructor closes only what is still open";
}

TEST(TMidiShutDown, DestructorClosesAnOpenOutput) {
  std::vector<std::string> journal;
  {
    TMidi midi{std::make_unique<JournalBackend>(journal)};
    midi.OpenDevice();
    journal.clear();
  }
  ASSERT_EQ(journal.size(), 17u);
  EXPECT_EQ(journal.back(), "close");
}

TEST(TMidiShutDown, NeverOpenedOutputIsNotClosed) {
  std::vector<std::string> journal;
  { TMidi midi{std::make_unique<JournalBackend>(journal)}; }
  EXPECT_TRUE(journal.empty());
}

}  // namespace
}  // namespace sonavel

namespace sonavel {
namespace {

struct MethodCase {
  TuningMethod method;
  std::array<int, 2> channels;  // where voices 1 and 2 sound
  double resolution;            // cents: half a step of what carries the pitch
};

// Two voices struck, then the first glides: every method sounds the same pitches, each on its
// channels, as a receiver that knows only the published messages hears them.
TEST(TMidiTuning, EveryMethodSoundsTheSamePitches) {
  const MethodCase cases[] = {
      {TuningMethod::Bend, {1, 2}, 400.0 / 16384 / 2},
      {TuningMethod::Mpe, {2, 3}, 9600.0 / 16384 / 2},
      {TuningMethod::Mts, {1, 2}, 100.0 / 16384 / 2},
      {TuningMethod::Mts1, {1, 1}, 100.0 / 16384 / 2},
  };
  for (const MethodCase& c : cases) {
    SCOPED_TRACE(std::string(TuningMethodName(c.method)));
    Output out;
    out.midi.SetTuning({c.method});
    out.midi.OpenDevice();
    out.midi.ProgramChange(1, 20);
    out.midi.ProgramChange(2, 20);
    out.midi.NoteOn(1, 9, 3, 100, 3.91);     // key 69
    out.midi.NoteOn(2, 4, 3, 100, -13.69);   // key 64
    out.midi.PitchBend(1, 21.5);             // the first voice glides
    out.midi.AllNotesOff(2);
    out.midi.NoteOn(2, 4, 3, 100, 35.0);

    test::TuningReceiver receiver;
    receiver.TakeStream(out.recorder->Bytes());
    EXPECT_EQ(receiver.Malformed, 0);
    std::vector<test::HeardPitch> struck;
    for (const auto& h : receiver.Heard)
      if (h.Struck) struck.push_back(h);
    ASSERT_EQ(struck.size(), 3u);
    EXPECT_EQ(struck[0].Channel, c.channels[0]);
    EXPECT_EQ(struck[1].Channel, c.channels[1]);
    EXPECT_NEAR(struck[0].Cents, 6903.91, c.resolution + 1e-9);
    EXPECT_NEAR(struck[1].Cents, 6386.31, c.resolution + 1e-9);
    EXPECT_NEAR(struck[2].Cents, 6435.0, c.resolution + 1e-9);
    // The glide reached the first voice's sounding key, and only it.
    bool glided = false;
    for (const auto& h : receiver.Heard) {
      if (h.Struck || h.Key != 69) continue;
      EXPECT_NEAR(h.Cents, 6921.5, c.resolution + 1e-9);
      glided = true;
    }
    EXPECT_TRUE(glided);
    // The program reached the voices' channels.
    const auto bytes = out.recorder->Bytes();
    for (int channel : c.channels) {
      bool programmed = false;
      for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        programmed = programmed || (bytes[i] == 0xC0 + channel - 1 && bytes[i + 1] == 19);
      EXPECT_TRUE(programmed) << "channel " << channel;
    }
    EXPECT_EQ(out.midi.TakeNotice(), "");
  }
}

TEST(TMidiTuning, BendStaysAsItWas) {
  Output plain, chosen;
  chosen.midi.SetTuning({TuningMethod::Bend});
  for (Output* o : {&plain, &chosen}) {
    o->midi.OpenDevice();
    o->midi.NoteOn(3, 0, 4, 64, -17.5);
    o->midi.PitchBend(3, 2.0);
    o->midi.AllNotesOff(3);
  }
  EXPECT_EQ(plain.recorder->Bytes(), chosen.recorder->Bytes());
  const Bytes bytes = plain.recorder->Bytes();
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0xF0), 0);
}

TEST(TMidiTuning, WhatAMethodCannotDoIsSaidOnce) {
  {
    Output out;
    out.midi.SetTuning({TuningMethod::Mpe});
    out.midi.OpenDevice();
    out.recorder->Clear();
    out.midi.NoteOn(16, 0, 3, 64, 0.0);
    EXPECT_TRUE(out.recorder->Bytes().empty()) << "a sixteenth voice has no member channel";
    EXPECT_EQ(out.midi.TakeNotice(), MpeTooManyVoicesNotice);
    out.midi.NoteOn(16, 0, 3, 64, 0.0);
    EXPECT_EQ(out.midi.TakeNotice(), "");
  }
  {
    Output out;
    out.midi.SetTuning({TuningMethod::Mts1});
    out.midi.OpenDevice();
    out.midi.NoteOn(1, 0, 3, 64, 0.0);
    out.midi.NoteOn(2, 0, 3, 64, 0.0);  // same key, same pitch: nothing to say
    EXPECT_EQ(out.midi.TakeNotice(), "");
    out.midi.NoteOn(3, 0, 3, 64, 21.5);
    EXPECT_EQ(out.midi.TakeNotice(), Mts1SharedKeyNotice);
    // Voice 1 ends while voices 2 and 3 hold the same key: no note-off may end theirs.
    out.recorder->Clear();
    out.midi.AllNotesOff(1);
    EXPECT_TRUE(out.recorder->Bytes().empty());
    out.midi.AllNotesOff(2);
    out.midi.AllNotesOff(3);
    EXPECT_EQ(out.recorder->Bytes(), (Bytes{0x90, 60, 0}));
  }
}

// The diapason moves every method's pitch by the same cents; a note moved more than half a semitone
// sounds on the key next to its own, and its glide goes on from that key.
TEST(TMidiTuning, TheDiapasonMovesEveryPitch) {
  struct Case {
    double diapason;
    int key;  // where A3 (key 69, no deviation) sounds
  };
  const Case cases[] = {{440.0, 69}, {432.0, 69}, {415.0, 68}, {466.0, 70}, {380.0, 66}, {480.0, 71}};
  for (const TuningMethod method : {TuningMethod::Bend, TuningMethod::Mpe, TuningMethod::Mts, TuningMethod::Mts1}) {
    const double resolution = method == TuningMethod::Mpe ? 9600.0 / 16384 / 2 : 400.0 / 16384 / 2;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(TuningMethodName(method)) + " at " + std::to_string(c.diapason));
      Output out;
      TuningSetup setup;
      setup.Method = method;
      setup.DiapasonHz = c.diapason;
      out.midi.SetTuning(setup);
      out.midi.OpenDevice();
      out.midi.NoteOn(1, 9, 3, 100, 0.0);  // A3
      out.midi.PitchBend(1, 10.0);         // a glide ten cents up
      test::TuningReceiver receiver;
      receiver.TakeStream(out.recorder->Bytes());
      ASSERT_GE(receiver.Heard.size(), 2u);
      const double moved = 1200.0 * std::log2(c.diapason / 440.0);
      EXPECT_TRUE(receiver.Heard[0].Struck);
      EXPECT_EQ(receiver.Heard[0].Key, c.key);
      EXPECT_NEAR(receiver.Heard[0].Cents, 6900.0 + moved, resolution + 1e-9);
      EXPECT_EQ(receiver.Heard.back().Key, c.key);
      EXPECT_NEAR(receiver.Heard.back().Cents, 6910.0 + moved, resolution + 1e-9);
    }
  }
}


// A method changed while the output is open, after notes and glides of the old one: the new method's
// notes sound as they would on an output opened with it, whatever the old one left on the receiver.
TEST(TMidiTuning, ChangingTheMethodWhileOpenLeavesNothingOfTheOldOne) {
  const TuningMethod methods[] = {TuningMethod::Bend, TuningMethod::Mpe, TuningMethod::Mts, TuningMethod::Mts1};
  auto play = [](TMidi& midi) {
    midi.ProgramChange(1, 20);
    midi.NoteOn(1, 9, 3, 100, 3.91);    // key 69
    midi.NoteOn(2, 4, 3, 100, -13.69);  // key 64
    midi.PitchBend(1, 21.5);            // the first voice glides, and stays there
  };
  for (const TuningMethod from : methods) {
    for (const TuningMethod to : methods) {
      SCOPED_TRACE(std::string(TuningMethodName(from)) + " then " + std::string(TuningMethodName(to)));
      TuningSetup before;
      before.Method = from;
      before.DiapasonHz = 452.0;  // bends near their end, keys moved
      TuningSetup after;
      after.Method = to;
      Output changed, fresh;
      changed.midi.SetTuning(before);
      changed.midi.OpenDevice();
      play(changed.midi);
      changed.midi.ChangeTuning(after);
      fresh.midi.SetTuning(after);
      fresh.midi.OpenDevice();
      // Keys the old method retuned or bent, struck again.
      for (Output* o : {&changed, &fresh}) {
        o->midi.NoteOn(1, 9, 3, 100, 0.0);
        o->midi.NoteOn(2, 4, 3, 100, 0.0);
        o->midi.NoteOn(3, 0, 4, 100, 0.0);
      }
      test::TuningReceiver heardChanged, heardFresh;
      heardChanged.TakeStream(changed.recorder->Bytes());
      heardFresh.TakeStream(fresh.recorder->Bytes());
      EXPECT_EQ(heardChanged.Malformed, 0);
      auto lastStruck = [](const test::TuningReceiver& r) {
        std::vector<test::HeardPitch> struck;
        for (const auto& h : r.Heard)
          if (h.Struck) struck.push_back(h);
        return std::vector<test::HeardPitch>(struck.end() - std::min<std::size_t>(3, struck.size()), struck.end());
      };
      const auto got = lastStruck(heardChanged);
      const auto want = lastStruck(heardFresh);
      ASSERT_EQ(got.size(), 3u);
      ASSERT_EQ(want.size(), 3u);
      const double expected[] = {6900.0, 6400.0, 7200.0};  // A3, E3, C4
      for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].Channel, want[i].Channel) << i;
        EXPECT_EQ(got[i].Key, want[i].Key) << i;
        EXPECT_NEAR(got[i].Cents, expected[i], 0.3) << i;
        EXPECT_NEAR(got[i].Cents, want[i].Cents, 1e-9) << i;
      }
    }
  }
}

TEST(TMidiTuning, TheSameSetupOrAClosedOutputSendsNothing) {
  Output out;
  TuningSetup mts;
  mts.Method = TuningMethod::Mts;
  out.midi.ChangeTuning(mts);  // not open: taken for the opening
  EXPECT_TRUE(out.recorder->Bytes().empty());
  out.midi.OpenDevice();
  const Bytes opened = out.recorder->Bytes();
  const Bytes programSelected{0xB0, 0x64, 0x03};
  EXPECT_NE(std::search(opened.begin(), opened.end(), programSelected.begin(), programSelected.end()), opened.end())
      << "the tuning program is selected when the output opens";
  out.recorder->Clear();
  out.midi.ChangeTuning(mts);
  EXPECT_TRUE(out.recorder->Bytes().empty());
  // A device number alone is a change: the next retuning goes to the new device.
  mts.Device = 5;
  out.midi.ChangeTuning(mts);
  out.recorder->Clear();
  out.midi.NoteOn(1, 9, 3, 100, 3.0);
  const Bytes note = out.recorder->Bytes();
  ASSERT_GE(note.size(), 4u);
  EXPECT_EQ((Bytes{note[0], note[1], note[2], note[3]}), (Bytes{0xF0, 0x7F, 0x05, 0x08}));
}

}  // namespace
}  // namespace sonavel
