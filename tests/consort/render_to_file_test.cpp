// How an audio rendering into a file ends: kept whole, or nothing of it, whichever step stops it.
#include <gtest/gtest.h>

#include "consort/exports.h"
#include "consort/memory_grid.h"

namespace sonavel {
namespace {

// A synthesizer whose file steps can each be made to fail; it keeps what was done to its file.
class ScriptedFileSynth : public OfflineFileSynth {
 public:
  bool OkAtStart = true;
  bool RefuseLength = false;
  bool FinishFails = false;
  bool Finished = false;
  bool Abandoned = false;

  int OutputCount() override { return 1; }
  int OpenDefault() override { return 0; }
  void Close() override {}
  void Send(std::uint32_t) override {}
  void RenderUntil(std::int64_t) override {}
  bool Expect(std::int64_t) override { return !RefuseLength; }
  bool Ok() const override { return OkAtStart; }
  Message Failure() const override { return {MessageId::WavTooLarge}; }
  bool Finish(const std::function<bool()>& keepGoing) override {
    if (FinishFails || (keepGoing && !keepGoing())) return false;
    Finished = true;
    return true;
  }
  void Abandon() override { Abandoned = true; }
  std::uint64_t Frames() const override { return 0; }
};

TEST(RenderTablatureToFile, EndsWrittenOrLeavesNothing) {
  MemoryGrid grid(2, 2);
  grid.SetCell(0, 0, "1");
  grid.SetCell(1, 0, "1");
  grid.SetCell(0, 1, "A3");
  grid.SetCell(1, 1, "C4");
  const struct Case {
    const char* name;
    bool okAtStart, refuseLength, finishFails, stop;
    RenderEnd end;
    bool finished, abandoned;
  } cases[] = {
      {"all goes well", true, false, false, false, RenderEnd::Written, true, false},
      {"the file could not be made", false, false, false, false, RenderEnd::Failed, false, false},
      {"the length is refused", true, true, false, false, RenderEnd::Failed, false, true},
      {"the file cannot be put in place", true, false, true, false, RenderEnd::Failed, false, true},
      {"stopped", true, false, false, true, RenderEnd::Stopped, false, true},
  };
  for (const Case& c : cases) {
    ScriptedFileSynth synth;
    synth.OkAtStart = c.okAtStart;
    synth.RefuseLength = c.refuseLength;
    synth.FinishFails = c.finishFails;
    const bool stop = c.stop;
    EXPECT_EQ(RenderTablatureToFile(grid, RenderSettings{}, synth, [stop] { return !stop; }), c.end) << c.name;
    EXPECT_EQ(synth.Finished, c.finished) << c.name;
    EXPECT_EQ(synth.Abandoned, c.abandoned) << c.name;
  }
}

}  // namespace
}  // namespace sonavel
