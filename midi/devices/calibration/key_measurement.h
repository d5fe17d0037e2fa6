// What each key of a General MIDI program really sounds, measured offline: every key is struck alone,
// unbent, and the fundamental of the steady middle of the note is compared with equal temperament
// (A4 = 440 Hz at key 69).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "midi/devices/calibration/fundamental.h"
#include "midi/devices/calibration/offline_fluid.h"

namespace sonavel {

struct KeyError {
  bool Reliable = false;
  double Cents = 0.0;  // sounded minus equal-tempered pitch; meaningful when Reliable
};

struct ProgramErrors {
  std::array<KeyError, 128> Keys{};
  int ReliableCount() const;
};

// The velocity byte that every note of the program carries (TMidi sends 64 - 1).
inline constexpr int MeasureVelocity = 63;
// Errors above this are not tuning errors but a sample mapped to the wrong key: left alone.
inline constexpr double MaxCorrectableCents = 60.0;

double EqualTemperedHz(int key);

// How a key is struck for a measurement: unbent on the raw synthesizer by default; with Tuning,
// through that key tuning with the calibration's fraction vibrato and exact bends, as it plays.
struct Strike {
  double BendCents = 0.0;                       // the deviation the MIDI output would send
  const std::array<double, 128>* Tuning = nullptr;
};

// The sounded error of key, in cents, against its equal-tempered pitch plus the bend sent (the
// 14-bit bend value, not the deviation asked for); nothing when it cannot be measured reliably.
// Layers of a note that beat together are measured one by one and averaged by loudness.
std::optional<double> SoundedCents(OfflineFluid& synth, int program, int key, const Strike& strike = {});

// Measures one key of program (0..127, bank 0) on channel 0 of synth, which must be an effect-free
// synthesizer owned by the caller. The instrument's vibrato is held back during the measurement: it
// swings evenly around the pitch measured here.
KeyError MeasureKey(OfflineFluid& synth, int program, int key);
// Measures the keys first..last of program; the other keys stay unreliable. Stops early, leaving
// the remaining keys unreliable, when cancelled says so.
ProgramErrors MeasureProgram(OfflineFluid& synth, int program, int first = 0, int last = 127,
                             const std::function<bool()>& cancelled = {});

}  // namespace sonavel
