#include "consort/sound.h"

#include "consort/consort.h"
#include "midi/tmidi.h"
#include "notation/cellule.h"
#include "notation/tuning.h"

namespace sonavel {

void Sound(const TCellule& cell, TMidi& midi, double glissStep) {
  const int channel = cell.Row;
  if (channel < 1 || channel > MaxVoices) return;
  if (cell.IsHold) return;
  if (cell.GlissTarget) {
    if (!(glissStep > 0.0)) midi.PitchBend(channel, cell.Deviation);  // 0 (or nonsense): a jump
    return;
  }
  midi.AllNotesOff(channel);
  if (cell.IsSilence) return;
  if (!IsPlayableKey(cell.Key())) return;
  midi.NoteOn(channel, cell.PitchClass, OctaveByte(cell.SoundingOctave()), cell.Velocity, cell.Deviation);
}

}  // namespace sonavel
