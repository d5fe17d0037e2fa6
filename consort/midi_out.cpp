/*
 * Opens the MIDI output at start and tells the user each way the opening fails.
 */
#include "consort/midi_out.h"

#include "consort/prompts.h"
#include "midi/tmidi.h"

namespace sonavel {

bool OpenMidiOut(TMidi& midi, Prompts& prompts) {
  if (!midi.OpenDevice()) prompts.Message(NoMidiInstrumentMessage);
  // An OpenResult of zero means the output is open, whatever OpenDevice returned.
  if (midi.OpenResult == 0) return true;
  prompts.Message(MidiBusyMessage);
  return false;
}

}  // namespace sonavel
