// play FICHIER [--midi-out NOM] [--tempo P] [--instrument N] [--glissando N] [--pythagorean]
// [--soundfont FICHIER]:
// plays a tablature from its first column to its end, in real time, on the chosen MIDI output.
#include <charconv>
#include <chrono>
#include <ostream>
#include <thread>

#include "app/cli/commands.h"
#include "app/cli/loaded_tablature.h"
#include "app/cli/stream_prompts.h"
#include "consort/midi_out.h"
#include "consort/prompts.h"
#include "consort/queue_timer.h"
#include "midi/devices/backend_factory.h"
#include "midi/devices/fluidsynth/fluidsynth_backend.h"
#include "midi/recording_backend.h"
#include "midi/tmidi.h"
#include "tabfile/tempo.h"

namespace sonavel::cli {
namespace {

constexpr const char* Usage =
    "Usage : sonavel-cli play FICHIER [--midi-out NOM] [--tempo P] [--instrument N] [--glissando N] "
    "[--pythagorean] [--soundfont FICHIER]\n";

bool ReadBoundedInt(const std::string& text, int low, int high, int& value) {
  const char* end = text.data() + text.size();
  int read = 0;
  auto [ptr, ec] = std::from_chars(text.data(), end, read);
  if (ec != std::errc() || ptr != end || read < low || read > high) return false;
  value = read;
  return true;
}


}  // namespace

int RunPlay(const Arguments& args, std::ostream& out, std::ostream& err) {
  const std::string* file = nullptr;
  int tempo = -1;
  int instrument = -1;
  int glissando = 7;
  bool pythagorean = false;
  std::string soundfont;
  std::vector<const char*> outputArgs{"sonavel-cli"};
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (arg == MidiOutOption && hasValue) {
      outputArgs.push_back(arg.c_str());
      outputArgs.push_back(args[++i].c_str());
    } else if (arg.starts_with(std::string(MidiOutOption) + "=")) {
      outputArgs.push_back(arg.c_str());
    } else if (arg == "--soundfont" && hasValue && !args[i + 1].empty()) {
      soundfont = args[++i];
    } else if (arg == "--tempo" && hasValue &&
               ReadBoundedInt(args[i + 1], MinTempoPosition, MaxTempoPosition, tempo)) {
      ++i;
    } else if (arg == "--instrument" && hasValue && ReadBoundedInt(args[i + 1], MinInstrument, MaxInstrument, instrument)) {
      ++i;
    } else if (arg == "--glissando" && hasValue && ReadBoundedInt(args[i + 1], 0, 50, glissando)) {
      ++i;
    } else if (arg == "--pythagorean") {
      pythagorean = true;
    } else if (!file && !arg.starts_with("--")) {
      file = &arg;
    } else {
      err << Usage;
      return ExitError;
    }
  }
  if (!file) {
    err << Usage;
    return ExitError;
  }
  const std::string outputName =
      MidiBackendNameFromArgsAndEnv(static_cast<int>(outputArgs.size()), outputArgs.data());
  if (!IsMidiBackendName(outputName)) {
    err << "sonavel-cli: sortie MIDI inconnue « " << outputName << " » (embedded, alsa:PORT ou recording)\n";
    return ExitError;
  }

  auto backend = MakeMidiBackend(outputName, true, ChosenSoundFont(soundfont));
  auto* synth = dynamic_cast<FluidSynthBackend*>(backend.get());
  auto* recorder = dynamic_cast<RecordingBackend*>(backend.get());
  TMidi midi(std::move(backend));
  StreamPrompts prompts(err);
  if (!OpenMidiOut(midi, prompts)) return ExitError;
  if (synth && !synth->WaitUntilLoaded()) {
    err << "sonavel-cli: la banque de sons " << synth->SoundFont() << " n'a pas pu être chargée\n";
    return ExitError;
  }
  if (synth) {
    if (const auto notice = synth->TakeNotice(); !notice.empty()) err << "sonavel-cli: " << notice << '\n';
  }

  SteadyLoop loop;
  LoadedTablature tablature(*file, err, midi, loop);
  TConsort& consort = tablature.Consort();
  if (tempo >= 0) consort.BeatMs = BeatMsFromTempoPosition(tempo);
  consort.Pythagorean = pythagorean;
  consort.SetGlissStep(glissando * 0.01);
  // As the play button does: the instrument on every voice, the cells brought up to date, then the
  // first column; every tick plays the next one, the tick after the last one stops.
  consort.SetInstrument(instrument >= 0 ? instrument : tablature.Instrument);
  consort.CheckSyntax(false);
  consort.StepMode = false;
  loop.OnTick = [&consort] {
    if (!consort.StepMode) consort.Advance();
  };
  const auto start = std::chrono::steady_clock::now();
  consort.StartTimer();
  consort.PlayColumn(0);
  loop.Run();
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  // Let the last notes' release ring before the synthesizer is closed.
  if (synth) std::this_thread::sleep_for(std::chrono::milliseconds(600));

  char figure[32];
  auto [end, ec] = std::to_chars(figure, figure + sizeof figure, seconds.count(), std::chars_format::fixed, 2);
  out << "joué : " << tablature.Grid.ColCount() << " colonnes en " << std::string(figure, end) << " s sur "
      << outputName;
  if (recorder) out << ", " << recorder->Events().size() << " messages MIDI";
  out << '\n';
  return ExitOk;
}

}  // namespace sonavel::cli
