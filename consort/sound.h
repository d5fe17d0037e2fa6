// Sound: what one voice cell does to its channel when its column is played. The cell's voice (its
// Row) is its MIDI channel; voices beyond the sixteenth have none and are never sounded.
#pragma once

namespace sonavel {

class TCellule;
class TMidi;

// A hold lets the sounding note go on; a glissando target only bends (at once when glissStep, the
// cents of one glide step, is not positive, otherwise the glide moves the bend); anything else
// silences the channel and, unless it is a silence, strikes its key bent to the exact pitch. A key
// outside 0..127 is never struck.
void Sound(const TCellule& cell, TMidi& midi, double glissStep);

}  // namespace sonavel
