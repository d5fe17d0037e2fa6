#include "midi/midi_out.h"

#include "midi/tmidi.h"
#include "notation/prompts.h"

namespace sonavel {

bool OpenMidiOut(TMidi& midi, Prompts& prompts) {
  if (!midi.OpenDevice()) prompts.Message(NoMidiInstrumentMessage);
  if (midi.OpenResult == 0) return true;
  prompts.Message(MidiBusyMessage);
  return false;
}

}  // namespace sonavel
