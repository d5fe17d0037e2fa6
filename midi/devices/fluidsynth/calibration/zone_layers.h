// The zone of the soundfont that each voice of a note plays: the zones of the note, read from the
// file, matched to FluidSynth's voices by the generators each zone gives its voice.
#pragma once
#include <vector>

#include <fluidsynth.h>

#include "midi/devices/fluidsynth/calibration/offline_fluid.h"
#include "midi/devices/fluidsynth/calibration/sample_zones.h"
#include "midi/devices/fluidsynth/calibration/zone_agreement.h"

namespace sonavel {

// For each of count voices, the index in zones of the zone it plays, or -1 when none matches (a
// soundfont read otherwise than FluidSynth reads it). Zones alike in every generator compared are
// given in their order, which is also the order in which FluidSynth starts them.
std::vector<int> MatchVoicesToZones(fluid_voice_t* const* voices, int count, const std::vector<SampleZone>& zones);

// The zone of each layer of key on program (bank 0), struck on channel 0 of synth at the velocity
// of a measurement and silenced at once; a layer whose zone is not found is left out. complete, when
// given, tells whether the key sounds and every layer's zone was found.
std::vector<LayerZone> ZonesOfKey(OfflineFluid& synth, const SampleZones& zones, int program, int key,
                                  bool* complete = nullptr);

}  // namespace sonavel
