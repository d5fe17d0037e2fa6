// What each key of a General MIDI program really sounds, measured offline, layer by layer: every key
// is struck alone, unbent, and each voice (layer) of the note is heard alone; the fundamental of its
// sustain is compared with equal temperament (A4 = 440 Hz at key 69).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "midi/devices/fluidsynth/calibration/fundamental.h"
#include "midi/devices/fluidsynth/calibration/offline_fluid.h"

namespace sonavel {

// The most layers one note may have for its layers to be measured and corrected one by one.
inline constexpr int MaxLayers = 8;

// Why a key, or a layer of it, is not corrected.
enum class KeyRefusal : std::uint8_t {
  None,          // every layer corrected
  NotMeasured,   // not measured yet
  Silent,        // the key sounds nothing
  NoPitch,       // noise, percussion, an effect: no fundamental stands out
  TooFar,        // beyond MaxCorrectableCents: a sample mapped to another key, not a tuning error
  TooManyLayers  // more layers than MaxLayers
};
const char* RefusalName(KeyRefusal refusal);

struct LayerError {
  std::uint32_t Signature = 0;  // VoiceSignature of the layer's voice
  bool Reliable = false;
  float Cents = 0.0f;  // sounded minus equal-tempered pitch; meaningful when Reliable
};

struct KeyError {
  bool Reliable = false;  // at least one layer is corrected
  double Cents = 0.0;     // the corrected layers' mean weighted by loudness, when Reliable
  KeyRefusal Refusal = KeyRefusal::NotMeasured;  // of the first layer left alone, if any
  // Layers deliberately detuned against each other (a honky-tonk piano): shifted together so that
  // their mean is exact and the effect stays.
  bool Detuned = false;
  std::uint8_t LayerCount = 0;
  std::array<LayerError, MaxLayers> Layers{};

  bool Measured() const { return Refusal != KeyRefusal::NotMeasured; }
  // The layer with that signature, or null.
  const LayerError* Find(std::uint32_t signature) const;
};

struct ProgramErrors {
  std::array<KeyError, 128> Keys{};
  int ReliableCount() const;
  int MeasuredCount() const;
};

// The velocity byte that every note of the program carries (TMidi sends 64 - 1).
inline constexpr int MeasureVelocity = 63;
// Errors above this are not tuning errors but a sample mapped to the wrong key: left alone.
inline constexpr double MaxCorrectableCents = 60.0;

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
