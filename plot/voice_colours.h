// One colour per voice, the same in every picture of a tablature: neighbouring voices far apart in
// hue, every colour dark enough to read on white.
#pragma once
#include <array>
#include <cstdint>

namespace sonavel {

struct Rgb {
  std::uint8_t Red = 0;
  std::uint8_t Green = 0;
  std::uint8_t Blue = 0;
};

inline constexpr std::array<Rgb, 16> VoicePalette = {{
    {31, 119, 180}, {214, 39, 40},  {44, 160, 44},  {148, 103, 189}, {255, 127, 14}, {23, 190, 207},
    {140, 86, 75},  {227, 119, 194}, {127, 127, 127}, {188, 189, 34}, {57, 59, 121}, {132, 60, 57},
    {99, 121, 57},  {123, 65, 115}, {214, 97, 107}, {49, 130, 189},
}};

// Voices from 1; beyond 16 the colours come round again.
inline Rgb VoiceColour(int voice) { return VoicePalette[static_cast<std::size_t>((voice - 1) % 16 + 16) % 16]; }

// How strongly a muted voice is drawn, from 0 (not at all) to 1.
inline constexpr double MutedOpacity = 0.25;

}  // namespace sonavel
