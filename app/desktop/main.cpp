// sonavel: the desktop program. Opens the MIDI output (--midi-out NAME or SONAVEL_MIDI_OUT choose
// it; the embedded synthesizer by default), then the main window; the first argument is a
// tablature file opened at start.
#include <QApplication>
#include <QIcon>

#include <iostream>

#include "app/desktop/command_line.h"
#include "app/read_environment.h"
#include "midi/devices/alsa_log.h"
#include "midi/devices/quiet_log.h"
#include "midi/devices/backend_factory.h"
#include "midi/devices/fluidsynth/fluid_log.h"
#include "midi/devices/fluidsynth/fluidsynth_backend.h"
#include "midi/tmidi.h"
#include "settings/settings.h"
#include "ui/file_dialogs.h"
#include "ui/french.h"
#include "ui/qt_prompts.h"
#include "ui/tfinterface.h"

static void LoadIcons() { Q_INIT_RESOURCE(icons); }

int main(int argc, char* argv[]) {
  // --help, --version and a wrong option are answered before any window or display is needed.
  if (const auto status = sonavel::AnswerCommandLine(argc, argv)) return *status;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Sonavel"));
  LoadIcons();
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/sonavel.svg")));
  sonavel::InstallFrenchTranslations(app);

  QStringList arguments;
  bool verbose = false;
  const std::vector<std::string> kept = sonavel::ArgsWithoutMidiOut(argc, argv);
  for (std::size_t i = 1; i < kept.size(); ++i) {
    if (kept[i] == "--verbose" || kept[i] == "-verbose") {
      verbose = true;
    } else {
      arguments << QString::fromLocal8Bit(kept[i].c_str());
    }
  }

  // The environment, read once here and handed down.
  const sonavel::Environment environment = sonavel::ReadEnvironment();
  // The settings, read once: the MIDI output named there (unless the command line or the environment
  // names another), then the main window's.
  const std::string programPath = QApplication::applicationFilePath().toStdString();
  const std::string settingsPath = sonavel::SettingsPath(programPath, environment.ConfigFolder());
  const sonavel::IniFile settings = sonavel::IniFile::Load(settingsPath);
  const std::string output = sonavel::ChosenMidiBackendName(
      argc, argv, environment.MidiOut, settings.ReadString("Midi", sonavel::MidiOutSettingKey, std::string()));

  // Before any synthesizer or audio driver: the sound libraries' messages (in English) go through the
  // program, shown only when asked for.
  sonavel::NullStream quiet;
  std::ostream& libraryLog = verbose ? std::cerr : quiet;
  const sonavel::FluidLog fluidLog(libraryLog);
  const sonavel::AlsaLog alsaLog(libraryLog);
  sonavel::QtPrompts prompts;
  sonavel::FluidSynthBackend::Options embedded;
  // The embedded synthesizer corrects the tuning of its instruments unless the settings or the
  // environment say no.
  embedded.Calibration = settings.ReadBool("Options", "calibrage", true);
  embedded.CalibrationAllowed = environment.CalibrationAllowed;
  embedded.CacheFolder = environment.CacheFolder();
  // The soundfont: SONAVEL_SOUNDFONT, else the setting "banque" of section "Midi", else the default.
  embedded.SoundFont = sonavel::ChosenSoundFont({}, environment.SoundFont,
                                                settings.ReadString("Midi", sonavel::SoundFontSettingKey, std::string()));
  sonavel::TMidi midi(sonavel::MakeMidiBackend(output, std::move(embedded)));
  const sonavel::SonavelSettings chosen = sonavel::ReadSettings(settings, sonavel::SonavelSettings{});
  midi.SetTuning(sonavel::TuningSetupOf(chosen.Tuning, chosen.MpeRange, chosen.MtsDevice, chosen.Diapason));
  if (!midi.OpenDevice()) prompts.Message(sonavel::NoMidiInstrumentMessage);

  sonavel::QtFileDialogs dialogs;
  // The main window says so and ends the program when the output did not open.
  sonavel::TFInterface window(midi, prompts, dialogs, QApplication::applicationDirPath(), environment);
  prompts.SetParent(&window);
  dialogs.SetParent(&window);
  window.SetArguments(arguments);
  window.ReadSettings(settings, settingsPath, programPath);
  window.show();
  const int result = QApplication::exec();
  midi.CloseDevice();
  return result;
}
