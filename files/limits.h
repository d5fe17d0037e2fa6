// The sizes beyond which the program refuses to read or to write, stated once, so that every writer
// and every import produces only what the readers accept, and that a hostile input is refused before
// any work starts.
#pragma once
#include <cstddef>
#include <cstdint>

namespace sonavel {

// Cells of a tablature (durations row included: voices + 1 rows by columns). Reading and checking
// that many empty cells, the worst a small page can ask for, stays under a second and 256 MB; a
// real tablature of 16 voices holds 30,000 columns.
inline constexpr std::size_t MaxTablatureCells = std::size_t{1} << 19;
// Bytes of a tablature file, and of the table the command-line tool reads on its standard input.
inline constexpr std::size_t MaxTablatureBytes = std::size_t{64} << 20;
// Bytes of a Standard MIDI File read.
inline constexpr std::size_t MaxMidiFileBytes = std::size_t{64} << 20;
// The longest delta time a Standard MIDI File can state, in ticks (four bytes of seven bits).
inline constexpr std::uint32_t MaxMidiDeltaTicks = 0x0FFFFFFF;
// Bytes of audio a WAV file can hold: what its 32-bit RIFF size field can say.
inline constexpr std::uint64_t MaxWavDataBytes = 0xFFFFFFFFull - 36;

}  // namespace sonavel
