// render FICHIER SORTIE.wav [--instrument N] [--pythagorean] [--rate 44100]
// [--soundfont FICHIER] [--diapason HZ]: the tablature played
// offline through the embedded synthesizer, as playback sounds it, into a 16-bit stereo WAV file.
#include <signal.h>

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <iterator>
#include <mutex>
#include <ostream>
#include <thread>

#include "app/cli/argument_reader.h"
#include "app/cli/tuning_options.h"
#include "app/cli/commands.h"
#include "app/cli/own_inputs.h"
#include "app/cli/loaded_tablature.h"
#include "consort/exports.h"
#include "midi/devices/fluidsynth/fluid_renderer.h"

namespace sonavel::cli {
namespace {

constexpr const char* Usage =
    "Usage : sonavel-cli render FICHIER SORTIE.wav [--instrument N] [--pythagorean] [--rate 44100] "
    "[--soundfont FICHIER] [--diapason HZ]\n";

// Set by SIGINT and SIGTERM: the rendering stops at its next step and leaves nothing behind. A
// signal handler can only reach a variable of this kind.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int) { interrupted = 1; }

// Catches the two signals for as long as it lives, so that an interrupted rendering removes its
// temporary file, then gives them back their former handling. Without SA_RESTART, a call that
// blocks (opening a FIFO that no one reads, writing into a full one) returns at once with EINTR.
class InterruptCatcher {
 public:
  InterruptCatcher() {
    interrupted = 0;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (std::size_t i = 0; i < std::size(Signals); ++i) ::sigaction(Signals[i], &action, &previous_[i]);
  }
  ~InterruptCatcher() {
    for (std::size_t i = 0; i < std::size(Signals); ++i) ::sigaction(Signals[i], &previous_[i], nullptr);
  }
  InterruptCatcher(const InterruptCatcher&) = delete;
  InterruptCatcher& operator=(const InterruptCatcher&) = delete;
  bool Interrupted() const { return interrupted != 0; }

 private:
  static constexpr int Signals[] = {SIGINT, SIGTERM};
  struct sigaction previous_[2] = {};
};

// Measuring the keys of a soundfont blocks the rendering for seconds at a time: while it lives, a
// watcher passes an interruption on to the measurements at once.
class MeasurementStopper {
 public:
  MeasurementStopper(const InterruptCatcher& signals, FluidWavRenderer& synth)
      : watcher_([this, &signals, &synth] {
          std::unique_lock lock(mutex_);
          while (!done_) {
            if (signals.Interrupted()) {
              synth.StopMeasuring();
              return;
            }
            wake_.wait_for(lock, std::chrono::milliseconds(20));
          }
        }) {}
  ~MeasurementStopper() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    watcher_.join();
  }
  MeasurementStopper(const MeasurementStopper&) = delete;
  MeasurementStopper& operator=(const MeasurementStopper&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread watcher_;
};

std::string Seconds(double seconds) {
  char buffer[32];
  auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 2);
  return ec == std::errc() ? std::string(buffer, ptr) : std::string("?");
}

}  // namespace

int RunRender(const Arguments& args, const Environment& environment, std::ostream& out, std::ostream& err) {
  int instrument = 0;  // 0: the tablature's own
  int rate = 44100;
  bool pythagorean = false;
  std::string soundfont;
  ArgumentReader reader(Usage);
  reader.NamingTheRefused();
  reader.Option("--soundfont", [&soundfont](const std::string& value) {
    soundfont = value;
    return !value.empty();
  });
  reader.Integer("--instrument", 1, 128, instrument);
  reader.Integer("--rate", 8000, 192000, rate);
  reader.Flag("--pythagorean", pythagorean);
  double diapason = StandardDiapasonHz;
  reader.Option("--diapason", [&diapason](const std::string& value) { return ReadDiapason(value, diapason); },
                DiapasonExpected);
  if (!reader.Read(args, 2, err)) return ExitError;
  std::vector<const std::string*> files{&reader.Files()[0], &reader.Files()[1]};
  const std::string soundFont = ChosenSoundFont(soundfont, environment.SoundFont);
  if (OverwritesAnInput(*files[1], {*files[0], soundFont}, err)) return ExitError;

  // From before the temporary file exists to after it has gone.
  const InterruptCatcher signals;
  LoadedTablature tablature(*files[0], err);
  tablature.Consort().SetPythagorean(pythagorean);
  RenderSettings settings = PlaybackRenderSettings(
      tablature.Consort(), instrument != 0 ? instrument : std::max(tablature.Instrument, 1), RenderSettings{}.GlissStep);
  settings.Tuning.DiapasonHz = diapason;

  FluidWavRenderer::Options options;
  options.SampleRate = rate;
  options.SoundFont = soundFont;
  options.CalibrationAllowed = environment.CalibrationAllowed;
  options.CacheFolder = environment.CacheFolder();
  FluidWavRenderer synth(*files[1], options);
  if (!synth.Ok()) {
    synth.Abandon();
    if (signals.Interrupted()) {
      err << "sonavel-cli: rendu interrompu, " << *files[1] << " n'a pas été modifié\n";
    } else {
      err << "sonavel-cli: " << Text(synth.Failure()) << '\n';
    }
    return ExitError;
  }
  const MeasurementStopper stopper(signals, synth);
  const auto start = std::chrono::steady_clock::now();
  std::int64_t renderedUs = 0;
  const RenderEnd end = RenderTablatureToFile(
      tablature.Grid, settings, synth, [&signals] { return !signals.Interrupted(); }, {}, &renderedUs);
  if (const auto notice = synth.TakeNotice(); !notice.empty()) err << "sonavel-cli: " << notice << '\n';
  if (end != RenderEnd::Written) {
    if (end == RenderEnd::Stopped) {
      err << "sonavel-cli: rendu interrompu, " << *files[1] << " n'a pas été modifié\n";
    } else {
      err << "sonavel-cli: " << Text(synth.Failure()) << '\n';
    }
    return ExitError;
  }
  const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  out << *files[1] << " : " << Seconds(double(synth.Frames()) / rate) << " s d'audio en " << Seconds(spent)
      << " s" << (synth.CalibrationOn() ? ", synthétiseur calibré" : ", sans calibrage") << '\n';
  return ExitOk;
}

}  // namespace sonavel::cli
