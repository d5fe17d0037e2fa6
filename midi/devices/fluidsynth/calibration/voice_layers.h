// The layers of a note as FluidSynth sounds them. FluidSynth does not tell which sample a voice
// plays, and lists voices in the order of its slots, so a layer is known by its generator values
// (root-key override, tunings, pan, sample offsets, envelopes...): the same zone of the same preset
// always gives the same values.
#pragma once
#include <cstdint>

#include <fluidsynth.h>

namespace sonavel {

struct ProgramErrors;

// A hash of every generator value of voice, as its zones set them (before any retuning).
std::uint32_t VoiceSignature(fluid_voice_t* voice);

// The voices that the latest note-on of key on channel started, in the synthesizer's slot order,
// at most capacity of them into voices; returns their count. No allocation.
int NewNoteVoices(fluid_synth_t* synth, int channel, int key, fluid_voice_t** voices, int capacity);

// Takes away the pitch swing of the voice's LFOs where they run slower than a vibrato (under three
// swings a second): such a drift is heard as the note going out of tune. Returns whether it did.
bool HoldSlowPitchWobble(fluid_voice_t* voice);

// Retunes the voices just started for key on channel: each layer measured in errors sounds its
// exact pitch, its slow pitch wobble held still; every voice also gets back the half cent that the
// fraction vibrato takes away. Safe in the synthesis context: no allocation, no lock of its own.
void RetuneNewVoices(fluid_synth_t* synth, int channel, int key, const ProgramErrors& errors,
                     float ditherCents);

// Makes the changes made to voices with fluid_voice_gen_* and fluid_voice_update_param sound from
// the next rendered block on.
void CommitVoiceChanges(fluid_synth_t* synth);

}  // namespace sonavel
