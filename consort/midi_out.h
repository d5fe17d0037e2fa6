// Opening the program's MIDI output at start, with the messages the user sees when it cannot open.
#pragma once

namespace sonavel {

class Prompts;
class TMidi;

// OpenDevice, then: no output at all shows "Aucun instrument MIDI n'a été trouvé"; any output that
// did not open (no output included) shows the "occupé ou inutilisable" message. True when the output
// is open; on false the program ends.
bool OpenMidiOut(TMidi& midi, Prompts& prompts);

}  // namespace sonavel
