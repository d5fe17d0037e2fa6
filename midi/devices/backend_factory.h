// Choosing the MIDI output by name: "embedded" (the built-in synthesizer, the default), "alsa:PORT"
// (the first ALSA sequencer port whose name contains PORT; "alsa" alone takes the first port) or
// "recording" (keeps the messages, sounds nothing). The option --midi-out NAME wins over the
// environment variable SONAVEL_MIDI_OUT, which wins over the setting "sortie" of section "Midi".
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "midi/devices/fluidsynth/fluidsynth_backend.h"
#include "midi/midi_backend.h"

namespace sonavel {

inline constexpr const char* DefaultMidiBackendName = "embedded";
inline constexpr const char* MidiOutOption = "--midi-out";
// The settings key, in section "Midi", that names the output.
inline constexpr const char* MidiOutSettingKey = "sortie";

bool IsMidiBackendName(std::string_view name);

// The backend of that name. An unknown name gives an output with no instrument, so that the program
// says "Aucun instrument MIDI n'a été trouvé"; check IsMidiBackendName first for a better message.
// embedded: the embedded synthesizer's options (soundfont, tuning correction, cache folder), used
// only when name is "embedded".
std::unique_ptr<MidiBackend> MakeMidiBackend(const std::string& name, FluidSynthBackend::Options embedded = {});

// The name chosen by "--midi-out NAME" or "--midi-out=NAME" among the arguments, else by
// environment (the value of SONAVEL_MIDI_OUT; empty when unset), else by the setting, else
// "embedded".
std::string ChosenMidiBackendName(int argc, const char* const* argv, const std::string& environment = {},
                                  const std::string& setting = {});

// The arguments (the program's name included) without the --midi-out option and its value.
std::vector<std::string> ArgsWithoutMidiOut(int argc, const char* const* argv);

}  // namespace sonavel
