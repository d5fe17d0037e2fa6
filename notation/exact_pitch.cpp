#include "notation/exact_pitch.h"

#include <charconv>
#include <cmath>

#include "notation/cell_text.h"

namespace sonavel {
namespace {

// The letters' Pythagorean values around A, as powers of 2 and 3 (C = 16/27, ..., B = 9/8).
struct LetterRatio {
  int Two;
  int Three;
};
constexpr LetterRatio Letters[7] = {
    {0, 0},   // A
    {-3, 2},  // B 9/8
    {4, -3},  // C 16/27
    {1, -1},  // D 2/3
    {-2, 1},  // E 3/4
    {6, -4},  // F 64/81
    {3, -2},  // G 8/9
};

}  // namespace

long double ExactPitch::Octaves() const {
  return static_cast<long double>(Two) + static_cast<long double>(Three) * std::log2(3.0L) +
         static_cast<long double>(Five) * std::log2(5.0L);
}

ExactPitch SpelledPitch(char letter, int accidentals, std::int64_t commas, std::int64_t octave) {
  const LetterRatio l = Letters[letter >= 'A' && letter <= 'G' ? letter - 'A' : 0];
  ExactPitch p;
  // A sharp is 2187/2048 = 3^7 / 2^11; a syntonic comma 81/80 = 3^4 / (2^4 x 5).
  p.Two = l.Two + octave - 3 - 11 * static_cast<std::int64_t>(accidentals) - 4 * commas;
  p.Three = l.Three + 7 * static_cast<std::int64_t>(accidentals) + 4 * commas;
  p.Five = -commas;
  return p;
}

std::vector<std::optional<ExactPitch>> VoicePitches(const std::vector<std::string>& cellTexts, bool pythagorean) {
  std::vector<std::optional<ExactPitch>> out;
  out.reserve(cellTexts.size());
  std::int64_t octave = 3;
  std::optional<ExactPitch> previous;
  for (const std::string& raw : cellTexts) {
    std::string text = FilterCellText(raw);
    std::optional<ExactPitch> pitch;
    if (text.empty() || text.find('S') != std::string::npos) {
      // silence: nothing sounds, the octave passes on
    } else {
      if (text.back() == '~') text.pop_back();
      if (text.find('=') != std::string::npos) {
        pitch = previous;
      } else {
        char letter = 0;
        bool fault = false;
        int accidentals = 0;
        std::int64_t commas = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
          const char c = text[i];
          if (c >= '0' && c <= '9') {
            octave = c - '0';
          } else if (c >= 'A' && c <= 'G') {
            if (letter) fault = true;
            else letter = c;
          } else if (c == '#') {
            ++accidentals;
          } else if (c == 'b') {
            --accidentals;
          } else if (c == '~') {
            fault = true;
          } else if (c == '+' || c == '-') {
            if (!pythagorean) {
              std::int32_t n = 0;
              const char* first = text.data() + i + (c == '+' ? 1 : 0);
              const char* last = text.data() + text.size();
              auto [ptr, ec] = std::from_chars(first, last, n);
              // "+-1" and the like are no integer for the parser either.
              if (ec != std::errc() || ptr != last || (c == '+' && *first == '-')) fault = true;
              commas = n;
            }
            break;
          }
        }
        if (letter && !fault) pitch = SpelledPitch(letter, accidentals, commas, octave);
      }
    }
    out.push_back(pitch);
    previous = pitch;
  }
  return out;
}

}  // namespace sonavel
