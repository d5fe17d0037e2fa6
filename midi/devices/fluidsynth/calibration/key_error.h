// The measured error of each key of a program, layer by layer: plain values, which the measurement
// makes, the measurement files keep and the calibration applies.
#pragma once
#include <array>
#include <cstdint>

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

// Errors above this are not tuning errors but a sample mapped to the wrong key: left alone.
inline constexpr double MaxCorrectableCents = 60.0;

}  // namespace sonavel
