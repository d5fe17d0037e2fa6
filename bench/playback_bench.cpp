// Playback timing on the real clock: every column's onset against its ideal time, the drift at the
// end, and the cost of sounding one column of sixteen voices.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "consort/consort.h"
#include "consort/playback_timer.h"
#include "midi/recording_backend.h"
#include "midi/tmidi.h"
#include "notation/memory_grid.h"

namespace sonavel {
namespace {

constexpr int kVoices = 16;
constexpr int kColumns = 1000;

std::string Fixed(double value, int decimals = 3) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

// A tablature of kVoices voices: every cell a new note, so every column strikes every voice.
void Fill(MemoryGrid& grid, int columns, const std::vector<std::string>& durations) {
  static const char* const notes[] = {"C", "D", "E-1", "F", "G", "A-1", "B-1", "C#", "Eb", "A+1"};
  std::vector<std::string> row(columns);
  for (int c = 0; c < columns; ++c) row[c] = durations[c % durations.size()];
  grid.SetRow(0, row);
  for (int v = 1; v <= kVoices; ++v) {
    for (int c = 0; c < columns; ++c) row[c] = std::string(notes[(c + v) % 10]) + std::to_string(1 + v % 5);
    grid.SetRow(v, row);
  }
}

class CountingHost : public PlaybackHost {
 public:
  explicit CountingHost(const RecordingBackend& recorder) : recorder_(recorder) {}
  void PaintPending() override { firstMessage.push_back(recorder_.Events().size()); }
  void ReleasePlayButton() override {}
  std::vector<std::size_t> firstMessage;  // index of each played column's first message

 private:
  const RecordingBackend& recorder_;
};

void MeasurePlayColumn() {
  MemoryGrid grid(2, kVoices + 1);
  Fill(grid, 2, {"1"});
  auto* recorder = new RecordingBackend();
  TMidi midi{std::unique_ptr<MidiBackend>(recorder)};
  ManualTimer timer;
  ScriptedPrompts prompts;
  TConsort consort(grid, "", 1, timer, midi, prompts);
  consort.BeatMs = 500;
  consort.CheckSyntax(false);

  constexpr int kBatches = 200;
  constexpr int kPerBatch = 1000;
  std::vector<double> nsPerColumn;
  for (int b = 0; b < kBatches; ++b) {
    recorder->Clear();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPerBatch; ++i) consort.PlayColumn(i & 1);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    nsPerColumn.push_back(std::chrono::duration<double, std::nano>(elapsed).count() / kPerBatch);
  }
  std::printf("PlayColumn of %d voices, no glide: median %s us, p99 %s us (%d batches of %d)\n", kVoices,
              Fixed(Percentile(nsPerColumn, 0.5) / 1000.0).c_str(),
              Fixed(Percentile(nsPerColumn, 0.99) / 1000.0).c_str(), kBatches, kPerBatch);
}

void MeasureRealTime() {
  MemoryGrid grid(kColumns, kVoices + 1);
  Fill(grid, kColumns, {"1/2", "1/4", "1", "1/3", "3/4"});
  auto* recorder = new RecordingBackend();
  TMidi midi{std::unique_ptr<MidiBackend>(recorder)};
  SteadyLoop loop;
  ScriptedPrompts prompts;
  TConsort consort(grid, "", 1, loop, midi, prompts);
  CountingHost host(*recorder);
  consort.SetHost(&host);
  consort.BeatMs = 10;  // the fastest tempo
  consort.CheckSyntax(false);
  recorder->Clear();

  // The engine's own ideal onsets: they differ from the tablature's when a stall restarted the chain.
  std::vector<std::int64_t> chainOnsets;
  loop.OnTick = [&] {
    if (consort.StepMode) return;
    consort.Advance();
    chainOnsets.push_back(consort.LastOnsetUs());
  };
  loop.Start();
  consort.PlayColumn(0);
  const std::int64_t t0 = consort.LastOnsetUs();
  chainOnsets.push_back(t0);
  loop.Run();

  const auto& events = recorder->Events();
  std::vector<double> errorsMs;
  std::vector<double> chainErrorsMs;
  int restarts = 0;
  std::int64_t ideal = t0;
  for (int c = 0; c < kColumns; ++c) {
    const double actualUs = static_cast<double>(events[host.firstMessage[c]].TimeNs) / 1000.0;
    errorsMs.push_back((actualUs - static_cast<double>(ideal)) / 1000.0);
    chainErrorsMs.push_back(std::abs(actualUs - static_cast<double>(chainOnsets[c])) / 1000.0);
    if (c > 0 && chainOnsets[c] != chainOnsets[c - 1] + consort.ColumnDurationUs(c - 1)) ++restarts;
    ideal += consort.ColumnDurationUs(c);
  }
  const double endUs = static_cast<double>(events[events.size() - 16].TimeNs) / 1000.0;  // Stop's messages
  const double driftMs = (endUs - static_cast<double>(ideal)) / 1000.0;
  std::vector<double> absErrors;
  for (double e : errorsMs) absErrors.push_back(std::abs(e));

  std::printf("%d columns of %d voices, %s ms per column on average, %s s in all, %zu messages\n", kColumns,
              kVoices, Fixed(static_cast<double>(ideal - t0) / 1000.0 / kColumns).c_str(),
              Fixed(static_cast<double>(ideal - t0) / 1e6).c_str(), events.size());
  std::printf("chain restarted after a stall %d times; onset against the engine's own ideal times: p99 %s ms, "
              "max %s ms\n",
              restarts, Fixed(Percentile(chainErrorsMs, 0.99)).c_str(),
              Fixed(*std::max_element(chainErrorsMs.begin(), chainErrorsMs.end())).c_str());
  std::printf("onset p50 %s ms, p99 %s ms, max %s ms, end drift %s ms\n",
              Fixed(Percentile(absErrors, 0.5)).c_str(), Fixed(Percentile(absErrors, 0.99)).c_str(),
              Fixed(*std::max_element(absErrors.begin(), absErrors.end())).c_str(), Fixed(driftMs).c_str());
}

}  // namespace
}  // namespace sonavel

int main() {
  sonavel::MeasurePlayColumn();
  sonavel::MeasureRealTime();
  return 0;
}
