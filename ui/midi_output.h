// The MIDI output of the desktop program: the backend named by --midi-out or SONAVEL_MIDI_OUT.
#pragma once
#include <QStringList>
#include <memory>

#include "midi/midi_backend.h"

namespace sonavel {

// The backend's name from the arguments (--midi-out NAME or --midi-out=NAME, removed from the
// list) or the environment; empty for the default.
QString MidiOutputName(QStringList& arguments);
std::unique_ptr<MidiBackend> MakeMidiOutput(const QString& name);

}  // namespace sonavel
