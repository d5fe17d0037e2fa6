// An equal-tempered four-voice chorale in C minor as a standard MIDI file, written byte by byte, and
// the check that a tablature made from it sounds every chord pure. Shared by the command-line import
// and the import dialog's tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "notation/exact_pitch.h"
#include "notation/interval_ratio.h"

namespace sonavel::testing {

// The chorale, one chord a quarter note, as MIDI keys (60 is C3): soprano, alto, tenor, bass. Every
// chord is a major or minor triad; its thirds come as an equal-tempered keyboard plays them.
inline const std::vector<std::vector<int>>& ChoraleKeys() {
  static const std::vector<std::vector<int>> keys = {
      {72, 72, 71, 72, 72, 72, 74, 67, 67, 63, 65, 67, 72, 67, 67, 67, 68, 67, 67},
      {63, 60, 62, 63, 63, 60, 62, 63, 63, 60, 62, 63, 68, 63, 62, 63, 65, 62, 63},
      {55, 56, 55, 55, 56, 56, 59, 60, 58, 56, 58, 58, 60, 60, 59, 60, 60, 59, 60},
      {48, 53, 55, 48, 44, 53, 55, 48, 51, 44, 46, 51, 53, 48, 55, 48, 44, 43, 48},
  };
  return keys;
}

// The inner voices tie a key repeated in the next chord into one longer note, as a chorale holds its
// common tones; the outer voices strike theirs again.
inline bool ChoraleVoiceTies(std::size_t voice) { return voice == 1 || voice == 2; }

inline void AppendVariableLength(std::string& out, std::uint32_t value) {
  char bytes[5];
  int n = 0;
  bytes[n++] = static_cast<char>(value & 0x7f);
  while ((value >>= 7) != 0) bytes[n++] = static_cast<char>(0x80 | (value & 0x7f));
  while (n > 0) out += bytes[--n];
}

inline std::string Chunk(const char* type, const std::string& body) {
  std::string out(type, 4);
  const auto n = static_cast<std::uint32_t>(body.size());
  for (const int shift : {24, 16, 8, 0}) out += static_cast<char>((n >> shift) & 0xff);
  return out + body;
}

// Format 1, 480 ticks a quarter note: a first track with the tempo (60 quarter notes a minute) and
// the 4/4 measure, then a track per voice on its own channel.
inline std::string ChoraleMidiFile() {
  constexpr std::uint32_t Quarter = 480;
  const auto& keys = ChoraleKeys();
  std::string file = Chunk("MThd", std::string("\x00\x01\x00", 3) + static_cast<char>(keys.size() + 1) + "\x01\xe0");
  file += Chunk("MTrk", std::string("\x00\xff\x51\x03\x0f\x42\x40" "\x00\xff\x58\x04\x04\x02\x18\x08" "\x00\xff\x2f\x00", 19));
  for (std::size_t v = 0; v < keys.size(); ++v) {
    const char channel = static_cast<char>(v);
    std::string track;
    std::uint32_t rest = 0;  // ticks since the last event
    for (std::size_t c = 0; c < keys[v].size();) {
      std::size_t end = c + 1;
      while (ChoraleVoiceTies(v) && end < keys[v].size() && keys[v][end] == keys[v][c]) ++end;
      AppendVariableLength(track, rest);
      track += std::string{static_cast<char>(0x90 | channel), static_cast<char>(keys[v][c]), 80};
      AppendVariableLength(track, static_cast<std::uint32_t>(end - c) * Quarter);
      track += std::string{static_cast<char>(0x80 | channel), static_cast<char>(keys[v][c]), 0};
      rest = 0;
      c = end;
    }
    track += std::string("\x00\xff\x2f\x00", 4);
    file += Chunk("MTrk", track);
  }
  return file;
}

// Pure when the quotient, octaves aside, is 1, 3/2, 4/3, 5/4, 8/5, 6/5 or 5/3: read off the
// exponents of 3 and 5 of the exact interval.
inline bool PureInterval(const ExactPitch& a, const ExactPitch& b) {
  const ExactPitch i = IntervalBetween(a, b);
  const std::pair<std::int64_t, std::int64_t> e{i.Three, i.Five};
  for (const auto& pure : {std::pair<std::int64_t, std::int64_t>{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, -1}, {-1, 1}}) {
    if (e == pure) return true;
  }
  return false;
}

// The keys of a sounding pitch: 69 is A3, the pitch's zero.
inline int KeyOfPitch(const ExactPitch& p) { return 69 + static_cast<int>(std::lround(static_cast<double>(p.Octaves() * 12))); }

// What is wrong with a tablature imported from the chorale, voice by voice as rows of cell texts:
// a column whose keys are not the chorale's (an octave moved, a note lost), or two of its notes at
// no pure interval. Empty when nothing is.
inline std::string ChoraleFault(const std::vector<std::vector<std::string>>& rows) {
  const auto& keys = ChoraleKeys();
  std::vector<std::vector<std::optional<ExactPitch>>> sounding;
  for (const auto& row : rows) sounding.push_back(VoicePitches(row, false));
  std::size_t columns = 0;
  for (const auto& row : rows) columns = std::max(columns, row.size());
  if (columns != keys.front().size()) return "columns: " + std::to_string(columns);
  for (std::size_t c = 0; c < columns; ++c) {
    std::vector<ExactPitch> chord;
    std::vector<int> heard, written;
    for (const auto& voice : sounding) {
      if (c < voice.size() && voice[c]) {
        chord.push_back(*voice[c]);
        heard.push_back(KeyOfPitch(*voice[c]));
      }
    }
    for (const auto& voice : keys) written.push_back(voice[c]);
    std::sort(heard.begin(), heard.end());
    std::sort(written.begin(), written.end());
    if (heard != written) return "column " + std::to_string(c) + ": other keys";
    for (std::size_t a = 0; a < chord.size(); ++a) {
      for (std::size_t b = a + 1; b < chord.size(); ++b) {
        if (!PureInterval(chord[a], chord[b])) return "column " + std::to_string(c) + ": an impure pair";
      }
    }
  }
  return "";
}

}  // namespace sonavel::testing
