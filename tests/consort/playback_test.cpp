// The playback engine over an in-memory grid, the recording MIDI output and a virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "consort/glide.h"
#include "consort_fixture.h"
#include "notation/tuning.h"

namespace sonavel {
namespace {

using testing::ConsortFixture;

// Stands in for the window that hosts playback. It counts released play buttons, and at each paint
// it records how many messages the recorder already holds, so a test can tell whether a column was
// painted before or after it sounded.
class FakeHost : public PlaybackHost {
 public:
  explicit FakeHost(const RecordingBackend& recorder) : recorder_(recorder) {}
  // The recorder's count is taken before onPaint runs, so a hook that advances the clock is not
  // counted in that paint's figure.
  void PaintPending() override {
    paintedAfter.push_back(recorder_.Events().size());
    if (onPaint) onPaint();
  }
  std::function<void()> onPaint;
  void ReleasePlayButton() override { ++releases; }
  std::vector<std::size_t> paintedAfter;  // messages already sent at each paint
  int releases = 0;

 private:
  const RecordingBackend& recorder_;
};

// One sent message, with its stamp turned from the recorder's nanoseconds into microseconds so it
// matches the timer's Now.
struct Message {
  std::uint32_t packed;
  std::int64_t us;
};

// A tablature ready to play: parsed, the program changes of its creation forgotten, the timer's
// tick wired as the main window wires it, and the output stamped with the virtual clock.
struct Player : ConsortFixture {
  explicit Player(const std::vector<std::vector<std::string>>& rows, int beatMs = 500)
      : ConsortFixture(rows), host(*recorder) {
    consort->SetBeatMs(beatMs);
    consort->SetHost(&host);
    consort->CheckSyntax(false);
    // The timer counts microseconds and the recorder counts nanoseconds, so each event is stamped
    // with Now × 1000.
    recorder->SetClock([this] { return timer.Now * 1000; });
    recorder->Clear();
    // The tick adds tickLatenessUs before advancing, which plays a timer that wakes late. In step
    // mode the tick advances nothing.
    timer.OnTick = [this] {
      timer.Now += tickLatenessUs;
      if (!consort->StepMode()) consort->Advance();
    };
  }
  // The play button: timer on, current column played.
  void Play() {
    consort->SetStepMode(false);
    consort->StartTimer();
    consort->PlayColumn(consort->CurrentColumn());
  }
  // Each event is converted with TimeNs / 1000, so stamps come back in the timer's microseconds.
  std::vector<Message> Messages() const {
    std::vector<Message> out;
    for (const auto& e : recorder->Events()) out.push_back({e.Packed, e.TimeNs / 1000});
    return out;
  }
  std::vector<std::uint32_t> Packed() const {
    std::vector<std::uint32_t> out;
    for (const auto& e : recorder->Events()) out.push_back(e.Packed);
    return out;
  }
  // The times of the note-on messages, in order.
  std::vector<std::int64_t> NoteOnTimes() const {
    std::vector<std::int64_t> out;
    for (const auto& m : Messages()) {
      // Bits 0xF0 of the first byte hold the MIDI status. 0x90 is note-on on any channel.
      if ((m.packed & 0xF0) == 0x90) out.push_back(m.us);
    }
    return out;
  }

  FakeHost host;
  std::int64_t tickLatenessUs = 0;
};

// MIDI control change (0xB0 plus channel − 1) with controller 0x7B, all notes off, in the second
// byte and value 0. Channels are numbered from 1.
std::uint32_t AllOff(int channel) { return 0x7B00u + 0xB0u + static_cast<std::uint32_t>(channel - 1); }
// Pitch bend (0xE0 plus channel − 1). The 14-bit value from BendValue is split into its low 7 bits
// in the second byte and its high 7 bits in the third.
std::uint32_t Bend(int channel, double cents) {
  const auto v = static_cast<std::uint32_t>(BendValue(cents));
  return 0xE0u + static_cast<std::uint32_t>(channel - 1) + ((v & 0x7F) << 8) + ((v >> 7) << 16);
}
std::uint32_t NoteOn(int channel, int key) {
  // Note-on with the key in the second byte and velocity 63 in the third.
  return 0x90u + static_cast<std::uint32_t>(channel - 1) + (static_cast<std::uint32_t>(key) << 8) + (63u << 16);
}
bool IsBend(std::uint32_t packed) { return (packed & 0xF0) == 0xE0; }

class PlaybackTest : public ::testing::Test {};

// --- Timing of columns

TEST_F(PlaybackTest, ColumnDurationsAtBeatMs) {
  struct Case {
    const char* duration;
    int beatMs;
    std::int64_t us;
  };
  // A column lasts its duration times beatMs, rounded to the nearest microsecond. For example, 1/3
  // at 500 ms gives 166 666.7, which becomes 166 667, and 2/3 at 10 ms gives 6 666.7, which
  // becomes 6 667. A duration of 0 lasts nothing.
  const Case cases[] = {{"3/2", 500, 750'000}, {"1/3", 500, 166'667}, {"1", 810, 810'000},
                        {"0", 500, 0},         {"2/3", 10, 6'667}};
  for (const auto& c : cases) {
    Player p({{c.duration}, {"A"}}, c.beatMs);
    EXPECT_EQ(p.consort->ColumnDurationUs(0), c.us) << c.duration << " at " << c.beatMs;
    p.timer.Now = 1'000;
    p.consort->PlayColumn(0);
    // The deadline is counted from the moment the column is played, not from zero.
    EXPECT_EQ(p.timer.Deadline(), 1'000 + c.us) << c.duration;
  }
}

TEST_F(PlaybackTest, LateTicksDoNotAddUp) {
  // Three thirds, one whole beat and a half beat at 500 ms. The onsets are ideal sums, so each
  // tick's 0.7 ms is never carried into the next deadline.
  Player p({{"1/3", "1/3", "1/3", "1", "1/2"}, {"A", "B", "C", "D", "E"}});
  p.tickLatenessUs = 700;  // every tick comes 0.7 ms late
  p.Play();
  p.timer.RunAll();
  const std::int64_t third = 166'667;
  // Each note sounds 0.7 ms after its ideal onset, never later.
  EXPECT_EQ(p.NoteOnTimes(), (std::vector<std::int64_t>{0, third + 700, 2 * third + 700, 3 * third + 700,
                                                        3 * third + 500'000 + 700}));
  EXPECT_EQ(p.consort->LastOnsetUs(), 3 * third + 500'000);
  EXPECT_FALSE(p.timer.Active());
  // The final half beat ends at 3 × third + 750 000. Only the last tick's lateness is added to
  // that.
  EXPECT_EQ(p.timer.Now, 3 * third + 750'000 + 700) << "the end is late by one tick's lateness only";
}

TEST_F(PlaybackTest, TickComesEarlyByThePaintSoThatNotesSoundOnTime) {
  Player p({{"1", "1", "1", "1"}, {"A", "B", "C", "D"}}, 100);
  // The paint itself moves the clock, so the test shows whether the engine arms its tick that much
  // earlier.
  p.host.onPaint = [&p] { p.timer.Now += 700; };  // painting the highlight takes 0.7 ms
  p.Play();
  p.timer.RunAll();
  // The first column, started by the user, sounds after its paint; the others at their ideal onsets.
  EXPECT_EQ(p.NoteOnTimes(), (std::vector<std::int64_t>{700, 100'000, 200'000, 300'000}));
  EXPECT_EQ(p.timer.Now, 400'000) << "the last column lasts its whole duration";
  EXPECT_EQ(p.host.paintedAfter.size(), 4u);
}

// Each column lasts 20 ms, so the ideal onsets are 0, 20, 40 and 60 ms. The stall hits the tick
// that starts column 2.
TEST_F(PlaybackTest, StallShorterThanAColumnIsCaughtUpLongerRestartsTheChain) {
  struct Case {
    std::int64_t stallUs;  // at the tick that starts column 2, due at 40 ms
    std::vector<std::int64_t> noteOns;
  };
  // With a 15 ms stall, column 2 sounds at 55 ms, still before 60 ms, so column 3 keeps its ideal
  // onset. With a 50 ms stall, column 2 sounds at 90 ms, past column 3's onset, so the chain
  // restarts and column 3 comes one full column later, at 110 ms.
  const Case cases[] = {
      {15'000, {0, 20'000, 55'000, 60'000}},   // column 2 is cut short, column 3 on time
      {50'000, {0, 20'000, 90'000, 110'000}},  // column 3 follows column 2 by a whole column
  };
  for (const auto& c : cases) {
    Player p({{"1", "1", "1", "1"}, {"A", "B", "C", "D"}}, 20);
    int ticks = 0;
    // This replaces the Player's tick, so there is no lateness and no step-mode check here.
    p.timer.OnTick = [&] {
      if (++ticks == 2) p.timer.Now += c.stallUs;
      p.consort->Advance();
    };
    p.Play();
    p.timer.RunAll();
    EXPECT_EQ(p.NoteOnTimes(), c.noteOns) << "stall of " << c.stallUs << " us";
  }
}

TEST_F(PlaybackTest, ColumnOfNoDurationTakesNoTime) {
  Player p({{"1", "0", "1"}, {"A", "B", "C"}}, 100);
  p.Play();
  p.timer.RunAll();
  // The zero-length column and the column after it both sound at 100 ms, and the run ends after
  // the two one-beat columns.
  EXPECT_EQ(p.NoteOnTimes(), (std::vector<std::int64_t>{0, 100'000, 100'000}));
  EXPECT_EQ(p.timer.Now, 200'000);
}

TEST_F(PlaybackTest, TickArmedByAnotherTablatureStartsANewChain) {
  // Two windows share the one timer; the tick acts on the active one.
  MemoryGrid gridA(3, 2), gridB(3, 2);
  for (MemoryGrid* g : {&gridA, &gridB}) {
    g->SetRow(0, {"1", "1", "1"});
    g->SetRow(1, {"A", "B", "C"});
  }
  auto* recorder = new RecordingBackend();
  TMidi midi{std::unique_ptr<MidiBackend>(recorder)};
  ManualTimer timer;
  ScriptedPrompts prompts;
  // Both tablatures share one timer and one MIDI output. Only the one that is active receives the
  // tick.
  TConsort a(gridA, "a", 1, timer, midi, prompts), b(gridB, "b", 1, timer, midi, prompts);
  for (TConsort* c : {&a, &b}) {
    c->SetBeatMs(100);
    c->CheckSyntax(false);
  }
  TConsort* active = &a;
  // Every tick comes 2 ms late. The tick due at 100 ms runs at 102 ms.
  timer.OnTick = [&] {
    timer.Now += 2'000;
    if (!active->StepMode()) active->Advance();
  };
  timer.Start();
  a.PlayColumn(0);
  active = &b;  // the user activates the other window
  // b never played, so it takes the late tick as the start of a chain. Its column 1 onset is 102
  // 000, and its next deadline is 202 000.
  timer.RunUntil(100'000);
  EXPECT_EQ(b.CurrentColumn(), 1);
  EXPECT_EQ(b.LastOnsetUs(), 102'000) << "b has no chain of its own to follow";
  active = &a;
  // b's deadline at 202 000 fires 2 ms late, at 204 000, while a is active. a's chain expected its
  // onset at 100 000, so it starts afresh at 204 000.
  timer.RunUntil(202'000);
  EXPECT_EQ(a.CurrentColumn(), 1);
  EXPECT_EQ(a.LastOnsetUs(), 204'000) << "a's old chain is stale";
}

// --- What a column sends

TEST_F(PlaybackTest, NoteHoldSilenceAndMutedVoice) {
  // In column 1, voice 1 plays a note, voice 2 holds, voice 3 is silent and voice 4 is muted.
  Player p({{"1", "1"}, {"C", "A"}, {"C", "="}, {"C", "S"}, {"C", "D"}});
  p.consort->SetMuted(4, true);
  p.consort->PlayColumn(1);
  // The note sends all-notes-off, a zero bend for plain A, then key 69. A hold sends nothing, a
  // silence sends only its all-notes-off, and a muted voice sends nothing.
  EXPECT_EQ(p.Packed(), (std::vector<std::uint32_t>{AllOff(1), Bend(1, 0.0), NoteOn(1, 69), AllOff(3)}));
}

TEST_F(PlaybackTest, KeyOutsideMidiIsNeverStruck) {
  // With A3 at key 69, C3 is key 60, so C0 is 24 and B9 is 143. B9 lies past 127, so voice 1 only
  // stops its previous note.
  Player p({{"1"}, {"B9"}, {"C0"}});
  p.consort->PlayColumn(0);
  const auto packed = p.Packed();
  ASSERT_EQ(packed.size(), 4u);
  EXPECT_EQ(packed[0], AllOff(1)) << "the previous note stops, no note starts";
  EXPECT_EQ(packed[1], AllOff(2));
  EXPECT_EQ(packed[3], NoteOn(2, 24));
}

TEST_F(PlaybackTest, VoicesBeyondSixteenAreNeverSounded) {
  std::vector<std::vector<std::string>> rows{{"1", "1"}};
  // Eighteen voices, each gliding from A to A plus one comma. Only channels 1 to 16 exist.
  for (int v = 1; v <= 18; ++v) rows.push_back({"A~", "A+1"});
  Player p(rows);
  p.consort->PlayColumn(0);
  auto packed = p.Packed();
  // Sixteen voices, each sending all-notes-off, bend and note-on.
  EXPECT_EQ(packed.size(), 16u * 3u);
  // The low nibble is the channel index, so 15 means channel 16.
  for (auto m : packed) EXPECT_LE(m & 0x0F, 15u);
  p.recorder->Clear();
  p.consort->PlayColumn(1);
  p.timer.RunAll();
  packed = p.Packed();
  EXPECT_EQ(packed.size(), 16u * 309u) << "sixteen voices glide, the others do not";
}

TEST_F(PlaybackTest, ColumnIsHighlightedAndPaintedBeforeItSounds) {
  Player p({{"1", "1", "1", "1"}, {"A", "B", "C", "D"}, {"A", "B", "C", "D"}});
  // Two columns are visible, starting at column 2, and the cursor sits in column 2.
  p.grid.SetVisibleColCount(2);
  p.grid.SetLeftCol(2);
  p.grid.SetCursor(2, 1);
  p.grid.SetLeftCol(2);
  const int repaints = p.grid.Repaints();
  p.consort->PlayColumn(2);
  // The single paint came before any message, so the highlight shows before the sound.
  EXPECT_EQ(p.host.paintedAfter, (std::vector<std::size_t>{0}));
  EXPECT_EQ(p.grid.Selection(), (GridRect{2, 0, 2, 2}));
  EXPECT_FALSE(p.grid.Editing());
  EXPECT_EQ(p.grid.Repaints(), repaints) << "the host paints the column; the whole grid is not repainted";
  EXPECT_EQ(p.grid.LeftCol(), 1) << "playing the leftmost visible column scrolls back by one";
}

// --- Glides

TEST_F(PlaybackTest, GlideMovesAtWirePaceThenSendsItsTarget) {
  // At 100 ms per beat, column 1 reaches its target by a glide. Column 2 lasts four beats.
  Player p({{"1", "1", "4"}, {"A~", "A+1", "A"}}, 100);
  p.Play();
  p.recorder->Clear();
  p.timer.RunUntil(100'000);  // the tick of column 1
  ASSERT_TRUE(p.consort->Gliding());
  p.timer.RunAll();
  const auto messages = p.Messages();
  std::vector<Message> glide;
  for (const auto& m : messages) {
    // Messages stamped before the glide's end belong to the glide. Column 2's note-on is stamped
    // exactly at that end.
    if (m.us < 100'000 + 309 * Glide::BendWireUs) glide.push_back(m);
  }
  ASSERT_EQ(glide.size(), 309u) << "308 bends on the way, then the target; no note-on";
  for (std::size_t i = 0; i < glide.size(); ++i) {
    ASSERT_TRUE(IsBend(glide[i].packed)) << i;
    // One bend is sent per wire time, starting at the column's onset.
    EXPECT_EQ(glide[i].us, 100'000 + static_cast<std::int64_t>(i) * Glide::BendWireUs) << i;
  }
  EXPECT_EQ(glide[307].packed, Bend(1, 21.56));
  // The last message of the glide is the exact target, one syntonic comma, rather than the last
  // step.
  EXPECT_EQ(glide[308].packed, Bend(1, Tuning().SyntonicComma));
  // Column 2 waited for the glide's end (0.297 s, longer than its column) and a new chain starts
  // there, though column 2 is long enough to catch the lateness up.
  const std::int64_t glideEnd = 100'000 + 309 * Glide::BendWireUs;
  EXPECT_EQ(p.NoteOnTimes(), (std::vector<std::int64_t>{glideEnd}));
  EXPECT_EQ(p.consort->LastOnsetUs(), glideEnd);
  EXPECT_EQ(p.timer.Now, glideEnd + 400'000) << "the last column lasts its whole duration";
}

TEST_F(PlaybackTest, GlideWithoutStepIsAJump) {
  // A step of zero, a negative step or NaN gives no usable step, so the glide becomes a single
  // bend to its target.
  for (double step : {0.0, -0.07, std::numeric_limits<double>::quiet_NaN()}) {
    Player p({{"1", "1"}, {"A~", "A+1"}});
    p.consort->SetGlissStep(step);
    p.consort->PlayColumn(1);
    p.timer.RunAll();
    EXPECT_EQ(p.Packed(), (std::vector<std::uint32_t>{Bend(1, Tuning().SyntonicComma)})) << step;
  }
}

TEST_F(PlaybackTest, TwoVoicesGlideInTheSamePasses) {
  Player p({{"1", "1"}, {"A~", "A-1"}, {"A~", "A+2"}});
  p.consort->SetGlissStep(1.0);
  // Voice 1 falls one comma and voice 2 rises two commas, in steps of 1 cent.
  const double down = -Tuning().SyntonicComma;
  const double up = 2 * Tuning().SyntonicComma;
  p.consort->PlayColumn(1);
  p.timer.RunAll();
  std::vector<Message> expected;
  // Each pass sends one bend per gliding voice, so passes are two wire times apart. Voice 1
  // reaches its target after 22 passes and then sends its target again on each later pass. Voice 2
  // needs 45 passes, so it sets how many passes there are.
  for (int pass = 1; pass <= 45; ++pass) {
    const std::int64_t at = (pass - 1) * 2 * Glide::BendWireUs;
    expected.push_back({Bend(1, pass <= 22 ? -pass : down), at});
    expected.push_back({Bend(2, pass <= 44 ? pass : up), at});
  }
  const auto messages = p.Messages();
  ASSERT_EQ(messages.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(messages[i].packed, expected[i].packed) << i;
    EXPECT_EQ(messages[i].us, expected[i].us) << i;
  }
}

TEST_F(PlaybackTest, MutedVoiceDoesNotGlide) {
  Player p({{"1", "1"}, {"A~", "A+1"}, {"A~", "A-1"}});
  p.consort->SetMuted(1, true);
  p.consort->PlayColumn(1);
  p.timer.RunAll();
  // Channel index 1 is channel 2. Voice 1 is muted, so only voice 2's glide sends.
  for (auto m : p.Packed()) EXPECT_EQ(m & 0x0F, 1u) << "only channel 2";
}

TEST_F(PlaybackTest, StopEndsAGlideAtOnce) {
  Player p({{"1", "1"}, {"A~", "A+1"}});
  p.consort->PlayColumn(1);
  // The glide is stopped ten bends in.
  p.timer.RunUntil(10 * Glide::BendWireUs);
  p.consort->Stop();
  p.recorder->Clear();
  p.timer.RunAll();
  EXPECT_FALSE(p.consort->Gliding());
  EXPECT_TRUE(p.Packed().empty());
}

TEST_F(PlaybackTest, CommandDuringAGlideLandsItOnItsTarget) {
  // Clicking "next" while a glide runs: the glide ends on its target, then the column sounds.
  Player p({{"1", "1", "1"}, {"A~", "A+1", "B"}});
  p.consort->PlayColumn(1);
  p.timer.RunUntil(10 * Glide::BendWireUs);
  p.recorder->Clear();
  // A new command during the glide first sends the glide's final bend, then the new column's
  // all-notes-off.
  p.consort->PlayColumn(2);
  const auto packed = p.Packed();
  ASSERT_GE(packed.size(), 2u);
  EXPECT_EQ(packed[0], Bend(1, Tuning().SyntonicComma));
  EXPECT_EQ(packed[1], AllOff(1));
  EXPECT_FALSE(p.consort->Gliding());
}

// --- Advance, Stop, Rewind

TEST_F(PlaybackTest, StopSendsSixteenAllNotesOffAndReleasesTheTransport) {
  Player p({{"1", "1"}, {"A", "B"}});
  p.Play();
  p.consort->GoToColumn(1);
  p.consort->Stop();
  std::vector<std::uint32_t> expected;
  for (int c = 1; c <= 16; ++c) expected.push_back(AllOff(c));
  const auto packed = p.Packed();
  // Stop ends with all-notes-off on channels 1 to 16 in order, whatever was sent before.
  EXPECT_EQ(std::vector<std::uint32_t>(packed.end() - 16, packed.end()), expected);
  EXPECT_FALSE(p.timer.Active());
  EXPECT_TRUE(p.grid.Editing());
  EXPECT_EQ(p.host.releases, 1);
  // Stop leaves the current column where it was and does not rewind.
  EXPECT_EQ(p.consort->CurrentColumn(), 1);
}

TEST_F(PlaybackTest, AdvancePlaysTheNextColumnOrStopsOnTheLast) {
  Player p({{"1", "1"}, {"A", "B"}});
  p.consort->Advance();
  EXPECT_EQ(p.consort->CurrentColumn(), 1);
  EXPECT_EQ(p.grid.Selection(), (GridRect{1, 0, 1, 1}));
  // Advance from column 0 plays column 1 with its three messages: all-notes-off, bend and note-on.
  EXPECT_EQ(p.Packed().size(), 3u);
  p.recorder->Clear();
  // On the last column, Advance has no column to play. It stops instead and stays on the last
  // column.
  p.consort->Advance();
  EXPECT_EQ(p.consort->CurrentColumn(), 1);
  EXPECT_EQ(p.Packed().size(), 16u) << "only Stop's all-notes-off";
  EXPECT_EQ(p.host.releases, 1);
}

TEST_F(PlaybackTest, PlayOnTheLastColumnStopsAtTheFirstTick) {
  Player p({{"1", "1"}, {"A", "B"}}, 100);
  p.consort->GoToColumn(1);
  p.Play();
  EXPECT_EQ(p.NoteOnTimes().size(), 1u);
  // RunAll returns the number of ticks run. The one tick at the end of the column's 100 ms stops
  // playback.
  EXPECT_EQ(p.timer.RunAll(), 1);
  EXPECT_EQ(p.timer.Now, 100'000);
  EXPECT_FALSE(p.timer.Active());
  EXPECT_EQ(p.consort->CurrentColumn(), 1);
  // Column 1's three messages plus Stop's sixteen.
  EXPECT_EQ(p.Packed().size(), 3u + 16u);
}

TEST_F(PlaybackTest, TickDuringAGlideThenStopPlaysNothingMore) {
  Player p({{"1", "1", "1"}, {"A~", "A+1", "B"}}, 100);
  p.Play();
  // Column 1's glide starts at 100 ms and is still running at 150 ms.
  p.timer.RunUntil(150'000);  // column 1's tick is waiting for its glide
  p.consort->Stop();
  p.recorder->Clear();
  p.timer.RunAll();
  EXPECT_TRUE(p.Packed().empty());
  EXPECT_EQ(p.consort->CurrentColumn(), 1);
}

TEST_F(PlaybackTest, StepModeTicksAreIgnoredButGlidesGoOn) {
  // At 10 ms per beat, the glide outlasts its column by far.
  Player p({{"1", "1", "1"}, {"A~", "A+1", "B"}}, 10);
  p.consort->SetStepMode(true);  // "previous" leaves the timer running; its ticks are ignored
  p.consort->StartTimer();
  p.consort->PlayColumn(1);
  p.timer.RunAll();
  // Only the 309 messages of the glide. A step-mode tick never plays another column, and the
  // current column stays 0.
  EXPECT_EQ(p.Packed().size(), 309u);
  EXPECT_EQ(p.consort->CurrentColumn(), 0);
}

TEST_F(PlaybackTest, PlayingAColumnThatNoLongerExistsStops) {
  Player p({{"1", "1"}, {"A", "B"}});
  // Column 5 lies past the grid's two columns.
  p.consort->GoToColumn(5);  // the grid lost columns since
  p.Play();
  EXPECT_FALSE(p.timer.Active());
  EXPECT_TRUE(p.grid.Editing());
  EXPECT_EQ(p.host.releases, 1);
  // Playing a missing column sends only Stop's sixteen all-notes-off.
  EXPECT_EQ(p.Packed().size(), 16u);
}

TEST_F(PlaybackTest, RewindStopsAndGoesBackToTheFirstColumn) {
  Player p({{"1", "1", "1", "1"}, {"A", "B", "C", "D"}});
  p.grid.SetVisibleColCount(2);
  // Only two columns are visible, so going to column 3 scrolls the grid.
  p.consort->GoToColumn(3);
  p.consort->PlayColumn(3);
  p.recorder->Clear();
  p.consort->Rewind();
  // Rewind sends Stop's sixteen all-notes-off and nothing else. It does not play column 0.
  EXPECT_EQ(p.Packed().size(), 16u);
  EXPECT_EQ(p.consort->CurrentColumn(), 0);
  EXPECT_EQ(p.grid.LeftCol(), 0);
  EXPECT_EQ(p.grid.Col(), 0);
  EXPECT_EQ(p.grid.Selection(), (GridRect{0, 0, 0, 1}));
  EXPECT_TRUE(p.grid.Editing());
}

// --- Handed over ahead to an output that schedules

// A player whose output keeps stamps, as the embedded synthesizer and the ALSA queue do.
struct ScheduledPlayer : Player {
  explicit ScheduledPlayer(const std::vector<std::vector<std::string>>& rows, int beatMs = 100,
                           std::int64_t latencyUs = 0)
      : Player(rows, beatMs) {
    // The output keeps each message's stamp instead of playing it at once, and adds latencyUs to
    // when it is heard.
    recorder->SetScheduling(true, latencyUs);
    // Each paint records when it happened and which column was selected.
    host.onPaint = [this] {
      paints.push_back({timer.Now, grid.Selection().Left});
    };
  }
  // The messages in the order they take effect.
  std::vector<Message> Heard() const {
    auto out = Messages();
    // The sort is stable, so messages with the same stamp keep the order they were sent in, which
    // is the order an immediate output would play them.
    std::stable_sort(out.begin(), out.end(), [](const Message& a, const Message& b) { return a.us < b.us; });
    return out;
  }
  std::vector<std::int64_t> HeardNoteOns() const {
    std::vector<std::int64_t> out;
    for (const auto& m : Heard()) {
      if ((m.packed & 0xF0) == 0x90) out.push_back(m.us);
    }
    return out;
  }
  struct Paint {
    std::int64_t us;
    int col;
    bool operator==(const Paint&) const = default;
  };
  std::vector<Paint> paints;
};

// A player that sends each column at its moment and one that hands columns ahead must be heard
// alike.
TEST_F(PlaybackTest, HandedOverAheadTheSameMessagesSoundAtTheSameTimes) {
  // Notes, a hold, a silence, a glide that outlasts its column, a column of no duration, a mute.
  const std::vector<std::vector<std::string>> rows{
      {"1", "1/2", "1", "0", "1", "1"}, {"A", "=", "C~", "C+1", "S", "E"}, {"E", "F", "G", "A", "B", "C"},
      {"C", "D", "E", "F", "G", "A"}};
  Player now(rows, 100);
  ScheduledPlayer ahead(rows, 100);
  // Voice 3 is muted in both players.
  for (Player* p : {&now, static_cast<Player*>(&ahead)}) {
    p->consort->SetMuted(3, true);
    p->Play();
    p->timer.RunAll();
  }
  const auto expected = now.Messages();
  const auto heard = ahead.Heard();
  ASSERT_EQ(heard.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(heard[i].packed, expected[i].packed) << i;
    EXPECT_EQ(heard[i].us, expected[i].us) << i;
  }
  EXPECT_FALSE(ahead.timer.Active());
  EXPECT_EQ(ahead.host.releases, 1);
  EXPECT_TRUE(ahead.grid.Editing());
  // The last of the six columns is the current one when playback ends.
  EXPECT_EQ(ahead.consort->CurrentColumn(), 5);
}

TEST_F(PlaybackTest, AStalledTickDelaysNoNoteWithinTheLookahead) {
  struct Case {
    // At 100 ms per beat, column 2 is handed over 50 ms before its 200 ms onset. That 50 ms is the
    // margin a stall can use up.
    std::int64_t stallUs;  // at the tick that hands over column 2 (due at 150 ms, onset 200 ms)
    std::vector<std::int64_t> noteOns;
  };
  const Case cases[] = {
      {40'000, {0, 100'000, 200'000, 300'000}},  // less than the lookahead: on time
      {80'000, {0, 100'000, 230'000, 300'000}},  // beyond it: column 2 sent late, column 3 on time
  };
  for (const auto& c : cases) {
    ScheduledPlayer p({{"1", "1", "1", "1"}, {"A", "B", "C", "D"}});
    int ticks = 0;
    p.timer.OnTick = [&] {
      if (++ticks == 2) p.timer.Now += c.stallUs;
      p.consort->Advance();
    };
    p.Play();
    p.timer.RunAll();
    EXPECT_EQ(p.HeardNoteOns(), c.noteOns) << "stall of " << c.stallUs << " us";
    const auto heard = p.Heard();
    ASSERT_GE(heard.size(), 16u);
    // The sixteen all-notes-off of the end are stamped at the ideal 400 ms, not at the late tick.
    EXPECT_EQ(heard.back().us, 400'000) << "the end is stamped at the ideal end";
    EXPECT_EQ(heard.back().packed, AllOff(16));
  }
}

TEST_F(PlaybackTest, TheHighlightFollowsTheSoundAfterTheOutputLatency) {
  // Each message is heard 5 ms after the moment it is stamped for.
  ScheduledPlayer p({{"1", "1", "1"}, {"A", "B", "C"}}, 100, /*latencyUs=*/5'000);
  p.Play();
  EXPECT_EQ(p.paints, (std::vector<ScheduledPlayer::Paint>{{0, 0}})) << "play shows its column at once";
  p.timer.RunUntil(104'000);
  // At 104 ms, column 1 has been handed over but will not be heard until 105 ms. The current
  // column follows what is heard.
  EXPECT_EQ(p.consort->CurrentColumn(), 0) << "column 1 is handed over but not heard yet";
  EXPECT_EQ(p.HeardNoteOns(), (std::vector<std::int64_t>{0, 100'000}));
  p.timer.RunAll();
  // Each later paint comes when its column is heard, 5 ms after the onset.
  EXPECT_EQ(p.paints, (std::vector<ScheduledPlayer::Paint>{{0, 0}, {105'000, 1}, {205'000, 2}}));
  EXPECT_EQ(p.timer.Now, 305'000) << "released when the end is heard";
  EXPECT_EQ(p.consort->CurrentColumn(), 2);
  EXPECT_EQ(p.host.releases, 1);
}

TEST_F(PlaybackTest, StopAndStepCommandsDropWhatWasHandedOverAndSoundAtOnce) {
  {
    ScheduledPlayer p({{"1", "1", "1"}, {"A~", "A+1", "C"}});
    p.Play();
    // The glide of column 1 is handed over from 100 ms but is not yet heard at 60 ms.
    p.timer.RunUntil(60'000);  // column 1 (a glide from 100 ms) is handed over
    p.consort->Stop();
    p.timer.RunAll();
    EXPECT_GT(p.recorder->Dropped(), 0);
    // Nothing handed over for after the stop is heard, because the dropped messages never sound.
    for (const auto& m : p.Heard()) EXPECT_LE(m.us, 60'000) << std::hex << m.packed;
    const auto packed = p.Packed();
    std::vector<std::uint32_t> expected;
    for (int c = 1; c <= 16; ++c) expected.push_back(AllOff(c));
    EXPECT_EQ(std::vector<std::uint32_t>(packed.end() - 16, packed.end()), expected);
    EXPECT_FALSE(p.consort->Gliding());
    // The current column is the one heard last.
    EXPECT_EQ(p.consort->CurrentColumn(), 0) << "the column heard last";
  }
  {
    ScheduledPlayer p({{"1", "1", "1"}, {"A", "B", "C"}});
    p.Play();
    p.timer.RunUntil(60'000);
    p.consort->SetStepMode(true);
    // A clicked column drops what was handed over and sounds at the moment of the click.
    p.consort->PlayColumn(2);  // a clicked column
    p.timer.RunAll();
    // Column 1, handed over for 100 ms, is dropped. C3 sounds at 60 ms.
    EXPECT_EQ(p.HeardNoteOns(), (std::vector<std::int64_t>{0, 60'000}));
    EXPECT_EQ(p.Packed().back(), NoteOn(1, 60));
  }
}

// An output whose device goes away during playback.
class VanishingBackend : public RecordingBackend {
 public:
  // The backend reports whether its device is still there.
  bool Alive() const override { return alive; }
  bool alive = true;
};

TEST_F(PlaybackTest, AnOutputThatDisappearsStopsPlaybackCleanly) {
  // The same output loss is tried with immediate sending and with scheduled sending.
  for (bool scheduling : {false, true}) {
    MemoryGrid grid(4, 2);
    grid.SetRow(0, {"1", "1", "1", "1"});
    grid.SetRow(1, {"A", "B", "C", "D"});
    auto* output = new VanishingBackend();
    output->SetScheduling(scheduling);
    TMidi midi{std::unique_ptr<MidiBackend>(output)};
    ManualTimer timer;
    output->SetClock([&timer] { return timer.Now * 1000; });
    ScriptedPrompts prompts;
    TConsort consort(grid, "", 1, timer, midi, prompts);
    consort.SetBeatMs(100);
    consort.CheckSyntax(false);
    timer.OnTick = [&] { consort.Advance(); };
    timer.Start();
    consort.PlayColumn(0);
    timer.RunUntil(120'000);
    // The device goes away after column 1 has started.
    output->alive = false;
    timer.RunAll();
    EXPECT_FALSE(timer.Active()) << scheduling;
    EXPECT_TRUE(grid.Editing()) << scheduling;
    // Playback stops before the four columns' natural end at 400 ms.
    EXPECT_LE(timer.Now, 300'000) << scheduling;
  }
}

// --- The queue-driven timers

TEST(SteadyLoop, PlaysATablatureOnTheRealClock) {
  MemoryGrid grid(6, 2);
  grid.SetRow(0, {"1", "1", "1", "1", "1", "1"});
  grid.SetRow(1, {"A", "B", "C", "D", "E", "F"});
  auto* recorder = new RecordingBackend();
  TMidi midi{std::unique_ptr<MidiBackend>(recorder)};
  SteadyLoop loop;
  ScriptedPrompts prompts;
  TConsort consort(grid, "", 1, loop, midi, prompts);
  // Six columns of 2 ms each give at least 12 ms on the real clock.
  consort.SetBeatMs(2);
  consort.CheckSyntax(false);
  loop.OnTick = [&] { consort.Advance(); };
  const std::int64_t start = loop.NowUs();
  loop.Start();
  consort.PlayColumn(0);
  // Run returns when the loop has nothing more to wake.
  loop.Run();
  EXPECT_GE(loop.NowUs() - start, 12'000);
  EXPECT_FALSE(loop.Active());
  EXPECT_EQ(consort.CurrentColumn(), 5);
}

TEST(ManualTimer, AlarmsAndTickRunInDeadlineOrder) {
  ManualTimer timer;
  std::vector<std::string> order;
  auto first = timer.NewAlarm();
  auto second = timer.NewAlarm();
  timer.OnTick = [&] { order.push_back("tick"); };
  timer.Start();
  // The tick's deadline is 200 ms, between the first alarm at 100 ms and the second at 300 ms.
  timer.SetDeadline(200);
  second->WakeAt(300, [&] { order.push_back("second"); });
  first->WakeAt(100, [&] {
    order.push_back("first");
    // An alarm can re-arm itself from its own callback. The new time, 250, runs within the same
    // RunUntil.
    first->WakeAt(250, [&] { order.push_back("first again"); });
  });
  timer.RunUntil(260);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "tick", "first again"}));
  EXPECT_EQ(timer.Now, 260);
  second.reset();  // destroying cancels
  // The second alarm was destroyed and the tick's deadline has passed, so nothing remains to run.
  EXPECT_EQ(timer.RunAll(), 0);
  timer.SetDeadline(400);
  // Stopping clears a deadline that is still pending.
  timer.Stop();
  EXPECT_FALSE(timer.NextDue().has_value()) << "a stopped timer does not tick";
}

}  // namespace
}  // namespace sonavel
