// The tempo bar's positions and the instrument numbers that a tablature file stores.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace sonavel {

inline constexpr int MinTempoPosition = 40;
inline constexpr int MaxTempoPosition = 200;
// Where the tempo bar stands before any file sets it.
inline constexpr int InitialTempoPosition = 120;
inline constexpr int MinInstrument = 0;
inline constexpr int MaxInstrument = 128;

inline int ClampTempoPosition(std::int64_t position) {
  return static_cast<int>(std::clamp<std::int64_t>(position, MinTempoPosition, MaxTempoPosition));
}
inline int ClampInstrument(std::int64_t instrument) {
  return static_cast<int>(std::clamp<std::int64_t>(instrument, MinInstrument, MaxInstrument));
}

// Milliseconds per beat at a tempo bar position: (200 - position + 1) x 10.
inline std::int32_t BeatMsFromTempoPosition(int position) {
  return (MaxTempoPosition - ClampTempoPosition(position) + 1) * 10;
}
// The tempo bar position of a beat length, to the nearest position: the inverse of the above.
inline int TempoPositionFromBeatMs(std::int32_t beatMs) {
  return MaxTempoPosition + 1 - static_cast<int>(std::lround(beatMs / 10.0));
}

}  // namespace sonavel
