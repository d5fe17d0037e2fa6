#include "consort/render_tablature.h"

#include <algorithm>
#include <bitset>
#include <vector>

#include "consort/playback_timer.h"
#include "midi/tmidi.h"
#include "consort/memory_grid.h"
#include "consort/prompts.h"

namespace sonavel {
namespace {

// The output of the rendering: it schedules as the embedded synthesizer does, so that playback hands
// it the same stamped stream it hands the synthesizer when it plays, and it hands every message to
// the synthesizer once the audio has been computed up to its stamp.
class ClockedOutput : public MidiBackend {
 public:
  ClockedOutput(OfflineSynth& synth, const PlaybackClock& clock) : synth_(synth), clock_(clock) {}
  int OutputCount() override { return synth_.OutputCount(); }
  int OpenDefault() override { return synth_.OpenDefault(); }
  void Close() override { DeliverUntil(renderedUs_); }  // the synthesizer belongs to the caller
  void Send(std::uint32_t packed) override { SendAt(packed, clock_.NowUs()); }
  void SendAt(std::uint32_t packed, std::int64_t timeUs) override {
    // Kept in the order of their stamps, and in the order sent for equal stamps.
    const auto at = std::upper_bound(waiting_.begin(), waiting_.end(), timeUs,
                                     [](std::int64_t t, const Stamped& e) { return t < e.TimeUs; });
    waiting_.insert(at, {packed, timeUs, {}});
  }
  void SendSysEx(std::span<const std::uint8_t> message) override { SendSysExAt(message, clock_.NowUs()); }
  void SendSysExAt(std::span<const std::uint8_t> message, std::int64_t timeUs) override {
    const auto at = std::upper_bound(waiting_.begin(), waiting_.end(), timeUs,
                                     [](std::int64_t t, const Stamped& e) { return t < e.TimeUs; });
    waiting_.insert(at, {0xF0, timeUs, {message.begin(), message.end()}});
  }
  bool Schedules() const override { return true; }
  std::int64_t ClockUs() const override { return clock_.NowUs(); }
  void DropScheduled() override {
    std::erase_if(waiting_, [this](const Stamped& e) { return e.TimeUs > clock_.NowUs(); });
  }

  // Computes the audio up to timeUs, each message waiting until then handed over at its stamp (or
  // where the audio stands, for a stamp already past).
  void DeliverUntil(std::int64_t timeUs) {
    std::size_t n = 0;
    for (; n < waiting_.size() && waiting_[n].TimeUs <= timeUs; ++n) {
      renderedUs_ = std::max(renderedUs_, waiting_[n].TimeUs);
      synth_.RenderUntil(renderedUs_);
      if (waiting_[n].SysEx.empty()) {
        synth_.Send(waiting_[n].Packed);
      } else {
        synth_.SendSysEx(waiting_[n].SysEx);
      }
    }
    waiting_.erase(waiting_.begin(), waiting_.begin() + std::ptrdiff_t(n));
    renderedUs_ = std::max(renderedUs_, timeUs);
    synth_.RenderUntil(renderedUs_);
  }
  bool Waiting() const { return !waiting_.empty(); }
  std::int64_t RenderedUs() const { return renderedUs_; }
  std::int64_t NextStampUs() const { return waiting_.front().TimeUs; }

 private:
  struct Stamped {
    std::uint32_t Packed;
    std::int64_t TimeUs;
    std::vector<std::uint8_t> SysEx;  // a system-exclusive message, whole
  };
  OfflineSynth& synth_;
  const PlaybackClock& clock_;
  std::vector<Stamped> waiting_;
  std::int64_t renderedUs_ = 0;
};

// A synthesizer that sounds nothing and keeps the keys struck: a first pass of the piece tells
// which keys the rendering will play, and how long it really lasts, before any audio is computed.
class KeyCollector : public OfflineSynth {
 public:
  explicit KeyCollector(int outputs) : outputs_(outputs) {}
  int OutputCount() override { return outputs_; }
  int OpenDefault() override { return 0; }
  void Close() override {}
  void Send(std::uint32_t packed) override {
    if ((packed & 0xF0) == 0x90 && ((packed >> 16) & 0x7F) != 0) Keys.set((packed >> 8) & 0x7F);
  }
  void RenderUntil(std::int64_t) override {}
  std::bitset<128> Keys;

 private:
  int outputs_;
};

// The audio computed between two looks at progress: a long column is computed a slice at a time, so
// that a stop asked meanwhile is heard within a fraction of a second.
constexpr std::int64_t SliceUs = 1'000'000;
// Progress is asked at least once every so many steps of the timer, so that a piece of many short
// steps (columns of no duration, the steps of many glides) can be stopped too.
constexpr int StepsBetweenLooks = 256;

// Runs the model's timer until the piece has played (the tick after the last column stops the timer
// and no glide is left), computing the audio as it goes and telling progress; false when progress
// asked to stop.
bool RunToTheEnd(ManualTimer& timer, ClockedOutput& output, TConsort& consort, std::int64_t totalUs,
                 const RenderProgress& progress) {
  double reported = -1.0;
  int steps = 0;
  const auto share = [totalUs](std::int64_t atUs) { return std::min(1.0, double(atUs) / double(totalUs)); };
  const auto stopped = [&](double done) {
    if (!progress) return false;
    reported = done;
    steps = 0;
    return !progress(done);
  };
  while (const auto due = timer.NextDue()) {
    for (std::int64_t at = output.RenderedUs() + SliceUs; at < *due; at += SliceUs) {
      output.DeliverUntil(at);
      if (stopped(share(at))) {
        consort.Stop();
        return false;
      }
    }
    output.DeliverUntil(*due);
    timer.RunUntil(*due);
    const double done = share(timer.NowUs());
    if (done - reported < 0.005 && ++steps < StepsBetweenLooks) continue;
    if (stopped(done)) {
      consort.Stop();
      return false;
    }
  }
  return true;
}

// Plays a copy of the texts of source into synth; keys, when given, are the keys the piece plays,
// handed to the synthesizer once it is open and before the first note; knownUs, when not 0, the
// length of the rendering as a first pass found it, tail included.
bool Play(const TabGrid& source, const RenderSettings& settings, OfflineSynth& synth,
          const RenderProgress& progress, std::int64_t* renderedUs, const std::bitset<128>* keys,
          std::int64_t knownUs) {
  MemoryGrid grid(std::max(source.ColCount(), 1), std::max(source.RowCount(), 1));
  for (int r = 0; r < source.RowCount(); ++r)
    for (int c = 0; c < source.ColCount(); ++c) grid.SetCell(c, r, source.Cell(c, r));

  ManualTimer timer;
  ScriptedPrompts prompts;
  auto owned = std::make_unique<ClockedOutput>(synth, timer);
  ClockedOutput& output = *owned;
  TMidi midi{std::move(owned)};
  midi.SetTuning(settings.Tuning);
  midi.OpenDevice();
  TConsort consort(grid, std::string(), settings.Instrument, timer, midi, prompts, settings.GlissStep);
  consort.SetBeatMs(settings.BeatMs);
  consort.SetPythagorean(settings.Pythagorean);
  consort.SetMutedVoices(settings.Mute);
  synth.PrepareProgram(std::clamp(settings.Instrument, 1, 128) - 1);
  if (keys != nullptr) synth.PrepareKeys(std::clamp(settings.Instrument, 1, 128) - 1, *keys);

  // The play button: the check brings the cells up to date, the timer starts, the first column plays.
  consort.CheckSyntax(false);
  consort.SetStepMode(false);
  consort.GoToColumn(0);
  timer.OnTick = [&consort] {
    if (!consort.StepMode()) consort.Advance();
  };
  std::int64_t total = 0;
  for (int c = 0; c < grid.ColCount(); ++c) total += consort.ColumnDurationUs(c);
  total = std::max<std::int64_t>(total, 1);
  if (!synth.Expect(std::max(total + std::max<std::int64_t>(settings.TailUs, 0), knownUs))) return false;

  consort.StartTimer();
  consort.PlayColumn(0);
  const bool finished = RunToTheEnd(timer, output, consort, total, progress);
  // What is still waiting (the end of the piece) sounds; the output closes as the program's does
  // (all notes off), then the last notes die away.
  output.DeliverUntil(timer.NowUs());
  while (finished && output.Waiting()) output.DeliverUntil(output.NextStampUs());
  midi.CloseDevice();
  const std::int64_t end = timer.NowUs() + (finished ? std::max<std::int64_t>(settings.TailUs, 0) : 0);
  synth.RenderUntil(end);
  if (renderedUs) *renderedUs = end;
  if (finished && progress) progress(1.0);
  return finished;
}

}  // namespace

bool RenderTablature(const TabGrid& source, const RenderSettings& settings, OfflineSynth& synth,
                     const RenderProgress& progress, std::int64_t* renderedUs) {
  // The size and the disk space are weighed against where the piece really ends: a glide goes on
  // sounding past a column of no duration, which the columns' lengths alone do not count. The
  // first pass shows no progress of its own, but can be stopped.
  KeyCollector collected(synth.OutputCount());
  std::int64_t lengthUs = 0;
  const RenderProgress stillWanted = [&progress](double) { return !progress || progress(0.0); };
  if (!Play(source, settings, collected, stillWanted, &lengthUs, nullptr, 0)) return false;
  return Play(source, settings, synth, progress, renderedUs, synth.WantsKeys() ? &collected.Keys : nullptr,
              lengthUs);
}

std::bitset<128> KeysPlayed(const TabGrid& source, const RenderSettings& settings) {
  KeyCollector keys(1);
  Play(source, settings, keys, {}, nullptr, nullptr, 0);
  return keys.Keys;
}

}  // namespace sonavel
