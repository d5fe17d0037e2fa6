#include "ui/midi_output.h"

#include "midi/recording_backend.h"

namespace sonavel {

QString MidiOutputName(QStringList& arguments) {
  QString name = qEnvironmentVariable("SONAVEL_MIDI_OUT");
  for (int i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == QStringLiteral("--midi-out") && i + 1 < arguments.size()) {
      name = arguments[i + 1];
      arguments.remove(i, 2);
      break;
    }
    if (arguments[i].startsWith(QStringLiteral("--midi-out="))) {
      name = arguments[i].mid(11);
      arguments.remove(i);
      break;
    }
  }
  return name;
}

std::unique_ptr<MidiBackend> MakeMidiOutput(const QString& name) {
  if (name == QStringLiteral("none")) return std::make_unique<RecordingBackend>(0, -1);
  // Until the sound backends are part of the build, the output only records.
  return std::make_unique<RecordingBackend>();
}

}  // namespace sonavel
