// sonavel: the desktop program. Opens the MIDI output, then the main window; the first argument
// is a tablature file opened at start.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "midi/tmidi.h"
#include "ui/file_dialogs.h"
#include "ui/midi_output.h"
#include "ui/qt_prompts.h"
#include "ui/tfinterface.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Sonavel"));
  QApplication::setOrganizationName(QStringLiteral("Sonavel"));
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));

  // Qt's own dialogs and buttons in French.
  QTranslator qtFrench;
  if (qtFrench.load(QLocale(QLocale::French), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&qtFrench);
  }

  QStringList arguments = QApplication::arguments().mid(1);
  const QString output = sonavel::MidiOutputName(arguments);
  sonavel::QtPrompts prompts;
  sonavel::TMidi midi(sonavel::MakeMidiOutput(output));
  if (!midi.OpenDevice()) prompts.Message(sonavel::NoMidiInstrumentMessage);

  sonavel::QtFileDialogs dialogs;
  sonavel::TFInterface window(midi, prompts, dialogs, QApplication::applicationDirPath());
  prompts.SetParent(&window);
  dialogs.SetParent(&window);
  window.SetArguments(arguments);
  window.show();
  const int result = QApplication::exec();
  midi.CloseDevice();
  return result;
}
