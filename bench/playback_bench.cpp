// Playback timing on the real clock: every column's onset against its ideal time, the drift at the
// end, and the cost of sounding one column of sixteen voices.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#ifdef SONAVEL_BENCH_QT
#include <QApplication>
#include <QTimer>

#include "ui/qt_playback_timer.h"
#include "ui/tgridsonavel.h"
#endif

#include <functional>

#include <random>
#include <thread>

#include "consort/consort.h"
#include "consort/memory_grid.h"
#include "consort/playback_timer.h"
#ifdef SONAVEL_BENCH_AUDIO
#include "midi/devices/fluidsynth/fluidsynth_backend.h"
#endif
#include "midi/recording_backend.h"
#include "midi/tmidi.h"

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
  consort.SetBeatMs(500);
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

// What one real-time run leaves: the messages, where each column's begin, and the engine's own
// ideal onsets (they differ from the tablature's after a stall restarted the chain).
struct RealTimeRun {
  const RecordingBackend* recorder = nullptr;
  std::vector<std::size_t> firstMessage;
  std::vector<std::int64_t> chainOnsets;
  std::vector<double> paintMs;  // the cost of each paint before the notes
};

// Plays the tablature on the model's timer, whose event loop `run` drives; the recorder's clock must
// be the timer's.
void Report(const char* label, TConsort& consort, const RealTimeRun& run, bool formatLine) {
  const auto& events = run.recorder->Events();
  if (run.firstMessage.size() < static_cast<std::size_t>(kColumns) || events.size() < 16) {
    std::printf("%s: the tablature did not play to its end\n", label);
    return;
  }
  const std::int64_t t0 = run.chainOnsets.front();
  std::vector<double> errorsMs;
  std::vector<double> chainErrorsMs;
  int restarts = 0;
  std::int64_t ideal = t0;
  for (int c = 0; c < kColumns; ++c) {
    const double actualUs = static_cast<double>(events[run.firstMessage[c]].TimeNs) / 1000.0;
    errorsMs.push_back(std::abs(actualUs - static_cast<double>(ideal)) / 1000.0);
    chainErrorsMs.push_back(std::abs(actualUs - static_cast<double>(run.chainOnsets[c])) / 1000.0);
    if (c > 0 && run.chainOnsets[c] != run.chainOnsets[c - 1] + consort.ColumnDurationUs(c - 1)) ++restarts;
    ideal += consort.ColumnDurationUs(c);
  }
  const double endUs = static_cast<double>(events[events.size() - 16].TimeNs) / 1000.0;  // Stop's messages
  const double driftMs = (endUs - static_cast<double>(ideal)) / 1000.0;

  std::printf("%s: %d columns of %d voices, %s ms per column on average, %s s in all, %zu messages\n", label,
              kColumns, kVoices, Fixed(static_cast<double>(ideal - t0) / 1000.0 / kColumns).c_str(),
              Fixed(static_cast<double>(ideal - t0) / 1e6).c_str(), events.size());
  std::printf("%s: chain restarted after a stall %d times; onset against the engine's own ideal times: "
              "p50 %s ms, p99 %s ms, max %s ms\n",
              label, restarts, Fixed(Percentile(chainErrorsMs, 0.5)).c_str(),
              Fixed(Percentile(chainErrorsMs, 0.99)).c_str(),
              Fixed(*std::max_element(chainErrorsMs.begin(), chainErrorsMs.end())).c_str());
  if (!run.paintMs.empty()) {
    std::printf("%s: painting the highlighted column: median %s ms, p99 %s ms\n", label,
                Fixed(Percentile(run.paintMs, 0.5)).c_str(), Fixed(Percentile(run.paintMs, 0.99)).c_str());
  }
  std::printf("%sonset p50 %s ms, p99 %s ms, max %s ms, end drift %s ms\n",
              formatLine ? "" : (std::string(label) + ": ").c_str(), Fixed(Percentile(errorsMs, 0.5)).c_str(),
              Fixed(Percentile(errorsMs, 0.99)).c_str(),
              Fixed(*std::max_element(errorsMs.begin(), errorsMs.end())).c_str(), Fixed(driftMs).c_str());
}

// Everything a real-time run needs around a grid and a timer.
class Stage : public PlaybackHost {
 public:
  Stage(TabGrid& grid, PlaybackTimer& timer, std::function<void()> paint, std::function<void()> stopped)
      : recorder_(new RecordingBackend()),
        midi_(std::unique_ptr<MidiBackend>(recorder_)),
        consort_(grid, "", 1, timer, midi_, prompts_),
        paint_(std::move(paint)),
        stopped_(std::move(stopped)) {
    recorder_->SetClock([&timer] { return timer.NowUs() * 1000; });
    consort_.SetHost(this);
    consort_.SetBeatMs(10);  // the fastest tempo
    consort_.CheckSyntax(false);
    recorder_->Clear();
    run_.recorder = recorder_;
  }
  void PaintPending() override {
    run_.firstMessage.push_back(recorder_->Events().size());
    if (!paint_) return;
    const auto start = std::chrono::steady_clock::now();
    paint_();
    run_.paintMs.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  void ReleasePlayButton() override {
    if (stopped_) stopped_();
  }
  // The tick handler, as the main window's.
  void Tick() {
    if (consort_.StepMode()) return;
    consort_.Advance();
    if (consort_.Player().Timer().Active()) run_.chainOnsets.push_back(consort_.LastOnsetUs());
  }
  // The play button.
  void Play() {
    consort_.SetStepMode(false);
    consort_.StartTimer();
    consort_.PlayColumn(0);
    run_.chainOnsets.push_back(consort_.LastOnsetUs());
  }
  TConsort& Consort() { return consort_; }
  const RealTimeRun& Run() const { return run_; }

 private:
  RecordingBackend* recorder_;  // owned by midi_
  TMidi midi_;
  ScriptedPrompts prompts_;
  TConsort consort_;
  std::function<void()> paint_;
  std::function<void()> stopped_;
  RealTimeRun run_;
};

void MeasureSteadyLoop(bool last) {
  MemoryGrid grid(kColumns, kVoices + 1);
  Fill(grid, kColumns, {"1/2", "1/4", "1", "1/3", "3/4"});
  SteadyLoop loop;
  Stage stage(grid, loop, {}, {});
  loop.OnTick = [&stage] { stage.Tick(); };
  stage.Play();
  loop.Run();
  Report("no window, SteadyLoop", stage.Consort(), stage.Run(), last);
}

#ifdef SONAVEL_BENCH_QT
void MeasureQt() {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "playback_bench";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  TGridSonavel grid;
  grid.resize(900, 500);
  grid.SetColCount(kColumns);
  grid.SetRowCount(kVoices + 1);
  MemoryGrid texts(kColumns, kVoices + 1);
  Fill(texts, kColumns, {"1/2", "1/4", "1", "1/3", "3/4"});
  for (int r = 0; r <= kVoices; ++r) {
    for (int c = 0; c < kColumns; ++c) grid.SetCell(c, r, texts.Cell(c, r));
  }
  grid.show();
  QtPlaybackTimer timer;
  Stage stage(grid, timer, [&grid] { grid.PaintCursorColumnNow(); },
              [] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); });
  timer.SetTickHandler([&stage] { stage.Tick(); });
  QTimer::singleShot(0, [&stage] { stage.Play(); });
  QApplication::exec();
  Report("Qt event loop, precise timer, grid repainted", stage.Consort(), stage.Run(), true);
}
#endif

#ifdef SONAVEL_BENCH_AUDIO
// The embedded synthesizer as it sounds the tablature: the frame at which each column's first
// note-on takes effect against the tablature's ideal times from the first onset, and the final
// all-notes-off against the ideal end, while this thread (the user interface's) stalls at random.
void MeasureAudioClock() {
  MemoryGrid grid(kColumns, kVoices + 1);
  Fill(grid, kColumns, {"1/2", "1/4", "1", "1/3", "3/4"});
  FluidSynthBackend::Options options;
  options.Calibration = false;
  auto owned = std::make_unique<FluidSynthBackend>(options);
  FluidSynthBackend& synth = *owned;
  // Every message of the piece: a bend, a note-on and an all-notes-off per voice and column.
  AppliedMessageLog log(std::size_t(kColumns) * kVoices * 3 + 256);
  synth.ObserveApplied(&log);
  TMidi midi(std::move(owned));
  if (!midi.OpenDevice() || midi.OpenResult != 0 || !synth.WaitUntilLoaded()) {
    std::printf("audio onset: the embedded synthesizer did not start\n");
    return;
  }
  synth.ReadProgram(0);  // the piece's samples read before it plays, as a playback prepares them
  SteadyLoop loop;
  ScriptedPrompts prompts;
  TConsort consort(grid, "", 1, loop, midi, prompts);
  consort.SetBeatMs(10);
  consort.CheckSyntax(false);
  struct Host : PlaybackHost {
    void PaintPending() override {}
    void ReleasePlayButton() override { stopped = true; }
    bool stopped = false;
  } host;
  consort.SetHost(&host);
  loop.OnTick = [&consort] {
    if (!consort.StepMode()) consort.Advance();
  };
  // Stalls of 0 to 30 ms, several times a second, as a busy user-interface thread has them.
  std::mt19937 random(12345);
  auto stall = loop.NewAlarm();
  int stalls = 0;
  std::function<void()> arm = [&] {
    stall->WakeAt(loop.NowUs() + std::uniform_int_distribution<int>(100'000, 300'000)(random), [&] {
      std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 30'000)(random)));
      ++stalls;
      arm();
    });
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the start-up messages are applied
  arm();
  loop.Start();
  consort.SetStepMode(false);
  consort.PlayColumn(0);
  loop.Run([&host] { return host.stopped; });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  std::vector<AppliedMessageLog::Entry> noteOns, lastOff;
  for (const auto& a : log.Entries()) {
    if ((a.Packed & 0xF0) == 0x90) noteOns.push_back(a);
    if ((a.Packed & 0x7FFF) == 0x7BBF) lastOff = {a};  // channel 16's all-notes-off: the last one ends the piece
  }
  if (noteOns.size() < std::size_t(kColumns) * kVoices || lastOff.empty()) {
    std::printf("audio onset: the tablature did not play to its end (%zu note-ons)\n", noteOns.size());
    return;
  }
  const double rate = synth.SampleRate();
  // Messages take effect at the start of the 64-frame chunk nearest their time, so any one onset,
  // the first among them, may be up to half a chunk off its ideal time. Measured from the first
  // onset, every error would carry the first one's rounding; measured from the median placement of
  // the piece on the sample clock, each error is the onset's own.
  std::vector<double> placementUs;
  double idealUs = 0.0;
  for (int c = 0; c < kColumns; ++c) {
    const double frame = double(noteOns[std::size_t(c) * kVoices].Frame);
    placementUs.push_back(frame / rate * 1e6 - idealUs);
    idealUs += double(consort.ColumnDurationUs(c));
  }
  const double originUs = Percentile(placementUs, 0.5);
  std::vector<double> errorsMs;
  for (const double us : placementUs) errorsMs.push_back(std::abs(us - originUs) / 1000.0);
  const double driftMs = (double(lastOff.front().Frame) / rate * 1e6 - originUs - idealUs) / 1000.0;
  std::printf("audio clock: %s, real-time priority %s, %d stalls of 0-30 ms, lookahead %s ms\n",
              synth.Audible() ? synth.AudioDriver().c_str() : "no audio device (silent thread)",
              synth.RealTime() ? "granted" : "refused", stalls,
              Fixed(double(Playback::LookaheadUs) / 1000.0, 0).c_str());
  std::printf("audio onset p50 %s ms, p99 %s ms, max %s ms, end drift %s ms\n",
              Fixed(Percentile(errorsMs, 0.5)).c_str(), Fixed(Percentile(errorsMs, 0.99)).c_str(),
              Fixed(*std::max_element(errorsMs.begin(), errorsMs.end())).c_str(), Fixed(driftMs).c_str());
}
#endif

}  // namespace
}  // namespace sonavel

int main() {
  sonavel::MeasurePlayColumn();
#ifdef SONAVEL_BENCH_QT
  sonavel::MeasureSteadyLoop(false);
  sonavel::MeasureQt();  // the last line: the figures of the desktop program's own loop
#else
  sonavel::MeasureSteadyLoop(true);
#endif
#ifdef SONAVEL_BENCH_AUDIO
  sonavel::MeasureAudioClock();  // last: the figures of the sample clock
#endif
  return 0;
}
