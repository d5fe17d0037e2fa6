// render FICHIER SORTIE.wav [--instrument N] [--pythagorean] [--rate 44100]
// [--soundfont FICHIER]: the tablature played
// offline through the embedded synthesizer, as playback sounds it, into a 16-bit stereo WAV file.
#include <charconv>
#include <chrono>
#include <csignal>
#include <ostream>

#include "app/cli/argument_reader.h"
#include "app/cli/commands.h"
#include "app/cli/loaded_tablature.h"
#include "consort/exports.h"
#include "midi/devices/fluidsynth/fluid_renderer.h"

namespace sonavel::cli {
namespace {

constexpr const char* Usage =
    "Usage : sonavel-cli render FICHIER SORTIE.wav [--instrument N] [--pythagorean] [--rate 44100] "
    "[--soundfont FICHIER]\n";

// Set by SIGINT and SIGTERM: the rendering stops at its next step and leaves nothing behind. A
// signal handler can only reach a variable of this kind.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int) { interrupted = 1; }

// Catches the two signals for as long as it lives, so that an interrupted rendering removes its
// temporary file, then gives them back their former handling.
class InterruptCatcher {
 public:
  InterruptCatcher() {
    interrupted = 0;
    int i = 0;
    for (const int signal : Signals) previous_[i++] = std::signal(signal, OnInterrupt);
  }
  ~InterruptCatcher() {
    int i = 0;
    for (const int signal : Signals) std::signal(signal, previous_[i++]);
  }
  InterruptCatcher(const InterruptCatcher&) = delete;
  InterruptCatcher& operator=(const InterruptCatcher&) = delete;
  bool Interrupted() const { return interrupted != 0; }

 private:
  static constexpr int Signals[] = {SIGINT, SIGTERM};
  void (*previous_[2])(int) = {};
};

std::string Seconds(double seconds) {
  char buffer[32];
  auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 2);
  return ec == std::errc() ? std::string(buffer, ptr) : std::string("?");
}

}  // namespace

int RunRender(const Arguments& args, std::ostream& out, std::ostream& err) {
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
  reader.Option("--instrument", [&instrument](const std::string& value) {
    return ReadInteger(value, 1, 128, instrument);
  });
  reader.Option("--rate", [&rate](const std::string& value) { return ReadInteger(value, 8000, 192000, rate); });
  reader.Flag("--pythagorean", pythagorean);
  if (!reader.Read(args, 2, err)) return ExitError;
  std::vector<const std::string*> files{&reader.Files()[0], &reader.Files()[1]};

  // From before the temporary file exists to after it has gone.
  const InterruptCatcher signals;
  LoadedTablature tablature(*files[0], err);
  tablature.Consort().Pythagorean = pythagorean;
  const RenderSettings settings = PlaybackRenderSettings(
      tablature.Consort(), instrument != 0 ? instrument : std::max(tablature.Instrument, 1), RenderSettings{}.GlissStep);

  FluidWavRenderer::Options options;
  options.SampleRate = rate;
  options.SoundFont = ChosenSoundFont(soundfont);
  FluidWavRenderer synth(*files[1], options);
  if (!synth.Ok()) {
    err << "sonavel-cli: " << Text(synth.Failure()) << '\n';
    return ExitError;
  }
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
