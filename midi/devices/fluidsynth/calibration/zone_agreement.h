// One figure per sample zone. FluidSynth plays every key of a zone by resampling one sample, so
// that the zone's error is one figure at all its keys (moved by a steady drift where its scale
// tuning is not 100 cents a key): measured at several keys, the figures are agreed on (their
// median), and each key of the zone gets the agreed figure. Neighbouring keys of one zone can then
// never differ by what measuring each alone left (a sideband taken at one key, the centre at the
// next).
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "midi/devices/fluidsynth/calibration/key_error.h"
#include "midi/devices/fluidsynth/calibration/sample_zones.h"

namespace sonavel {

// The zone that each layer of a key plays, by the layer's signature.
struct LayerZone {
  std::uint32_t Signature = 0;
  SampleZone Zone;
};
using KeyZones = std::array<std::vector<LayerZone>, 128>;

// The keys agreed on: those within this many keys of the zone's root (or the three nearest).
inline constexpr int MostZoneReach = 7;
// A zone whose keys, measured each alone, disagree by more than this is reported.
inline constexpr double MostZoneSpreadCents = 1.0;

struct ZoneReport {
  std::uint32_t Zone = 0;
  int FirstKey = 0, LastKey = 0;  // the keys measured
  int Keys = 0;                   // how many were agreed on (near the root)
  double Cents = 0.0;             // the agreed figure at the zone's root key
  double SpreadCents = 0.0;       // the largest minus the smallest figure measured
};

// Gives every corrected layer of errors whose zone is known the figure agreed for that zone: the
// median of its keys near the root; the zones whose keys agreed on disagreed by more than
// MostZoneSpreadCents are returned. A layer whose zone
// sets a fixed key, or whose zone is not known, keeps its own figure. With fillUnmeasured, a key
// not measured whose layers' zones were all agreed on gets their figures, as if measured: zones
// must then hold, for such a key, every layer it sounds (see KeysStillToMeasure).
std::vector<ZoneReport> AgreeZones(ProgramErrors& errors, const KeyZones& zones, bool fillUnmeasured = false);

// The keys not yet measured in errors that AgreeZones needs to give every key of the program the
// figure it gives when all are measured: those near the root of one of their zones (refused keys
// and layers let the next ones in), and those that a zone cannot speak for: a key whose layers are
// not all known (complete false: it sounds nothing, or a layer's zone was not found) or one of
// whose zones sets a fixed key. The keys near the roots are a zone's sample played within a few
// semitones: of a zone spanning five octaves, a dozen keys are measured instead of sixty. Measure
// those given, ask again (a refusal among them brings in others), until none is left.
std::array<bool, 128> KeysStillToMeasure(const ProgramErrors& errors, const KeyZones& zones,
                                         const std::array<bool, 128>& complete);

}  // namespace sonavel
