// The French names of the 128 instruments of General MIDI, by program number as the instrument
// control counts them (1 to 128).
#pragma once
#include <string_view>

namespace sonavel {

// The name of program 1..128; 0, which plays as program 1, has its name too. Empty outside 0..128.
std::string_view InstrumentName(int program);

}  // namespace sonavel
