// play FICHIER [--midi-out NOM] [--tempo P] [--instrument N] [--glissando N] [--pythagorean]
// [--soundfont FICHIER] [--tuning bend|mpe|mts|mts1] [--diapason HZ]:
// plays a tablature from its first column to its end, in real time, on the chosen MIDI output.
#include <algorithm>
#include <atomic>
#include <bitset>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <thread>

#include "app/cli/argument_reader.h"
#include "app/cli/tuning_options.h"
#include "app/cli/commands.h"
#include "app/cli/loaded_tablature.h"
#include "app/cli/stream_prompts.h"
#include "consort/midi_out.h"
#include "consort/prompts.h"
#include "consort/queue_timer.h"
#include "consort/exports.h"
#include "consort/render_tablature.h"
#include "files/atomic_file.h"
#include "midi/applied_messages.h"
#include "midi/devices/backend_factory.h"
#include "midi/devices/fluidsynth/fluidsynth_backend.h"
#include "midi/devices/fluidsynth/soundfont_check.h"
#include "midi/recording_backend.h"
#include "midi/tmidi.h"
#include "tabfile/tempo.h"

namespace sonavel::cli {
namespace {

constexpr const char* Usage =
    "Usage : sonavel-cli play FICHIER [--midi-out NOM] [--tempo P] [--instrument N] [--glissando N] "
    "[--pythagorean] [--soundfont FICHIER] [--tuning bend|mpe|mts|mts1] [--diapason HZ]\n";

constexpr const char* NoAudioDevicePlayMessage =
    "aucun périphérique audio n'a pu être ouvert : la tablature est jouée en silence, rien ne sera entendu. "
    "« sonavel-cli render FICHIER SORTIE.wav » écrit le son dans un fichier WAV.";

struct PlayOptions {
  std::string File;
  int Tempo = -1;       // the file's own when negative
  int Instrument = -1;  // the file's own when negative
  int Glissando = 7;
  bool Pythagorean = false;
  std::string SoundFont;
  std::string OutputName;
  TuningSetup Tuning;
};

// The options, or nothing when they are wrong (the error stream told).
std::optional<PlayOptions> ReadPlayOptions(const Arguments& args, const Environment& environment, std::ostream& err) {
  PlayOptions options;
  // The output is chosen as the desktop program chooses it: the option, else the environment.
  std::vector<std::string> outputOptions;
  ArgumentReader reader(Usage);
  reader.Option(MidiOutOption, [&outputOptions](const std::string& value) {
    outputOptions.insert(outputOptions.end(), {MidiOutOption, value});
    return true;
  });
  reader.Option("--soundfont", [&options](const std::string& value) {
    options.SoundFont = value;
    return !value.empty();
  });
  reader.Integer("--tempo", MinTempoPosition, MaxTempoPosition, options.Tempo);
  reader.Integer("--instrument", MinInstrument, MaxInstrument, options.Instrument);
  reader.Integer("--glissando", 0, 50, options.Glissando);
  reader.Flag("--pythagorean", options.Pythagorean);
  reader.Option("--tuning", [&options](const std::string& value) { return ReadTuningMethod(value, options.Tuning.Method); },
                TuningMethodsExpected);
  reader.Option("--diapason", [&options](const std::string& value) { return ReadDiapason(value, options.Tuning.DiapasonHz); },
                DiapasonExpected);
  if (!reader.Read(args, 1, err)) return std::nullopt;
  options.File = reader.Files()[0];
  std::vector<const char*> outputArgs{"sonavel-cli"};
  for (const std::string& word : outputOptions) outputArgs.push_back(word.c_str());
  options.OutputName =
      ChosenMidiBackendName(static_cast<int>(outputArgs.size()), outputArgs.data(), environment.MidiOut);
  if (!IsMidiBackendName(options.OutputName)) {
    err << "sonavel-cli: sortie MIDI inconnue « " << options.OutputName << " » (embedded, alsa:PORT ou recording)\n";
    return std::nullopt;
  }
  return options;
}

// The benchmark of the first note sets this variable to a file: the embedded synthesizer then plays
// on its silent thread, and the file gets, once the piece has played, when the first note-on reached
// the synthesizer (steady clock, microseconds) and how long the soundfont took to read.
constexpr const char* FirstNoteTimesEnvironment = "SONAVEL_FIRST_NOTE_TIMES";

// Notes, on the audio thread, the moment the first note-on is applied.
class FirstNoteClock : public AppliedMessageObserver {
 public:
  void Applied(std::uint32_t packed, std::int64_t) override {
    if ((packed & 0xF0) != 0x90 || ((packed >> 16) & 0x7F) == 0) return;
    std::int64_t none = -1;
    firstUs_.compare_exchange_strong(none, SteadyNowUs(), std::memory_order_relaxed);
  }
  void AppliedSysEx(std::span<const std::uint8_t>, std::int64_t) override {}
  std::int64_t FirstUs() const { return firstUs_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::int64_t> firstUs_{-1};
};

std::string FirstNoteTimesFile() {
  const char* value = std::getenv(FirstNoteTimesEnvironment);
  return value != nullptr ? value : "";
}

void WriteFirstNoteTimes(const std::string& file, const FirstNoteClock& clock, const FluidSynthBackend& synth) {
  const std::string text = "first-note-us " + std::to_string(clock.FirstUs()) + "\nsoundfont-read-us " +
                           std::to_string(synth.SoundFontReadUs()) + "\n";
  WriteWholeFile(file, text);
}

// True, the error stream told, when the embedded synthesizer could not use the soundfont: the
// command ends rather than play nothing, or another soundfont than the one asked for.
bool SaysSoundFontProblem(const std::string& soundFont, std::ostream& err) {
  const std::string problem = SoundFontProblem(soundFont);
  if (problem.empty()) return false;
  err << "sonavel-cli: " << SoundFontLoadMessage(soundFont, problem) << '\n';
  return true;
}

// Opens the output and, for the embedded synthesizer, waits for its sound bank; false (the error
// stream told) when it cannot play.
bool OpenOutput(TMidi& midi, FluidSynthBackend* synth, std::ostream& err) {
  StreamPrompts prompts(err);
  if (!OpenMidiOut(midi, prompts)) return false;
  if (!synth) return true;
  if (!synth->WaitUntilLoaded()) {
    err << "sonavel-cli: " << SoundFontLoadMessage(synth->SoundFont(), SoundFontRefusedReason) << '\n';
    return false;
  }
  if (const auto notice = synth->TakeNotice(); !notice.empty()) err << "sonavel-cli: " << notice << '\n';
  if (!synth->Audible()) err << "sonavel-cli: " << NoAudioDevicePlayMessage << '\n';
  // A sound server may take a moment to start asking for our sound: the piece waits for it, so that
  // its first notes are heard.
  if (synth->Audible()) synth->WaitUntilPlaying(std::chrono::seconds(3));
  return true;
}

// Plays the tablature as the play button does, from its first column to its end; returns the
// seconds it took.
double PlayToTheEnd(LoadedTablature& tablature, SteadyLoop& loop, const PlayOptions& options, FluidSynthBackend* synth,
                    std::ostream& err) {
  TConsort& consort = tablature.Consort();
  if (options.Tempo >= 0) consort.SetBeatMs(BeatMsFromTempoPosition(options.Tempo));
  consort.SetPythagorean(options.Pythagorean);
  consort.SetGlissStep(options.Glissando * 0.01);
  // The instrument on every voice, the cells brought up to date, then the first column; every tick
  // plays the next one, the tick after the last one stops.
  const int instrument = options.Instrument >= 0 ? options.Instrument : tablature.Instrument;
  consort.SetInstrument(instrument);
  consort.CheckSyntax(false);
  if (synth) {
    // No key sounds before its correction is known: the keys of the piece measured first where the
    // soundfont's are not known yet.
    RenderSettings played = PlaybackRenderSettings(consort, instrument, options.Glissando * 0.01);
    played.Tuning = options.Tuning;
    const std::bitset<128> keys = KeysPlayed(tablature.Grid, played);
    const auto announce = [&err](int missing) {
      err << "sonavel-cli: mesure de l'accord de " << missing << (missing > 1 ? " notes" : " note")
          << " avant de jouer…\n";
    };
    synth->PrepareToPlay(std::clamp(instrument, 1, 128) - 1, tablature.Grid.RowCount() - 1, keys, announce,
                         std::chrono::seconds(5));
  }
  consort.SetStepMode(false);
  loop.OnTick = [&consort] {
    if (!consort.StepMode()) consort.Advance();
  };
  const auto start = std::chrono::steady_clock::now();
  consort.StartTimer();
  consort.PlayColumn(0);
  loop.Run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int RunPlay(const Arguments& args, const Environment& environment, std::ostream& out, std::ostream& err) {
  const std::optional<PlayOptions> options = ReadPlayOptions(args, environment, err);
  if (!options) return ExitError;
  const std::string soundFont = ChosenSoundFont(options->SoundFont, environment.SoundFont);
  if (options->OutputName == DefaultMidiBackendName && SaysSoundFontProblem(soundFont, err)) return ExitError;
  const std::string timesFile = FirstNoteTimesFile();
  FirstNoteClock firstNote;
  std::unique_ptr<MidiBackend> backend;
  if (!timesFile.empty() && options->OutputName == DefaultMidiBackendName) {
    FluidSynthBackend::Options synthOptions;
    synthOptions.SoundFont = soundFont;
    synthOptions.CalibrationAllowed = environment.CalibrationAllowed;
    synthOptions.CacheFolder = environment.CacheFolder();
    synthOptions.SilentOnly = true;
    auto timed = std::make_unique<FluidSynthBackend>(std::move(synthOptions));
    timed->ObserveApplied(&firstNote);
    backend = std::move(timed);
  } else {
    FluidSynthBackend::Options embedded;
    embedded.SoundFont = soundFont;
    embedded.CalibrationAllowed = environment.CalibrationAllowed;
    embedded.CacheFolder = environment.CacheFolder();
    backend = MakeMidiBackend(options->OutputName, std::move(embedded));
  }
  auto* synth = dynamic_cast<FluidSynthBackend*>(backend.get());
  auto* recorder = dynamic_cast<RecordingBackend*>(backend.get());
  TMidi midi(std::move(backend));
  midi.SetTuning(options->Tuning);
  if (!OpenOutput(midi, synth, err)) return ExitError;

  SteadyLoop loop;
  LoadedTablature tablature(options->File, err, midi, loop);
  const double seconds = PlayToTheEnd(tablature, loop, *options, synth, err);
  if (const std::string notice = midi.TakeNotice(); !notice.empty()) err << "sonavel-cli: " << notice << '\n';
  // Let the last notes' release ring before the synthesizer is closed.
  if (synth) std::this_thread::sleep_for(std::chrono::milliseconds(600));
  if (synth && !timesFile.empty()) {
    synth->ObserveApplied(nullptr);
    WriteFirstNoteTimes(timesFile, firstNote, *synth);
  }

  char figure[32];
  auto [end, ec] = std::to_chars(figure, figure + sizeof figure, seconds, std::chars_format::fixed, 2);
  const int columns = tablature.Grid.ColCount();
  out << (synth && !synth->Audible() ? "joué sans son : " : "joué : ") << columns
      << (columns > 1 ? " colonnes en " : " colonne en ") << std::string(figure, end) << " s sur " << options->OutputName;
  if (recorder) out << ", " << recorder->Events().size() << " messages MIDI";
  if (synth && synth->Audible()) out << ", latence " << (synth->LatencyUs() + 500) / 1000 << " ms";
  out << '\n';
  return ExitOk;
}

}  // namespace sonavel::cli
