// What each key of a General MIDI program really sounds, measured offline, layer by layer: every key
// is struck alone, unbent, and each voice (layer) of the note is heard alone; the fundamental of its
// sustain is compared with equal temperament (A4 = 440 Hz at key 69).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "midi/devices/fluidsynth/calibration/fundamental.h"
#include "midi/devices/fluidsynth/calibration/key_error.h"
#include "midi/devices/fluidsynth/calibration/offline_fluid.h"

namespace sonavel {

// The velocity byte that every note of the program carries (TMidi sends 64 - 1).
inline constexpr int MeasureVelocity = 63;
double EqualTemperedHz(int key);

// How a key is struck for a measurement: unbent on the raw synthesizer by default; with Correction,
// through the calibration's layer retuning, fraction vibrato and exact bends, as it plays.
struct Strike {
  double BendCents = 0.0;  // the deviation the MIDI output would send
  const ProgramErrors* Correction = nullptr;
};

// The sounded error of key, in cents, against its equal-tempered pitch plus the bend sent (the
// 14-bit bend value, not the deviation asked for): the strongest component near the fundamental
// over five seconds of the note's sustain, all layers together; for a note that dies away before,
// over what it sounds from just after its attack. Nothing when no component stands out.
std::optional<double> SoundedCents(OfflineFluid& synth, int program, int key, const Strike& strike = {});

// Measures one key of program (0..127, bank 0) on channel 0 of synth, which must be an effect-free
// synthesizer owned by the caller. The instrument's vibrato is held back during the measurement: it
// swings evenly around the pitch measured here. A layer that dies away before its sustain (a
// piano's treble, a marimba) is measured on what it sounds from just after its attack; one whose
// first partial is too weak to stand out (a piano's bass) by the partials it has, as a stiff
// string's. A key is refused only when it sounds nothing (Silent) or nothing with a pitch (NoPitch).
KeyError MeasureKey(OfflineFluid& synth, int program, int key);
// Measures the keys first..last of program; the other keys stay unmeasured. Stops early, leaving
// the remaining keys unmeasured, when cancelled says so.
ProgramErrors MeasureProgram(OfflineFluid& synth, int program, int first = 0, int last = 127,
                             const std::function<bool()>& cancelled = {});

}  // namespace sonavel
