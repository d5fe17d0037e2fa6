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

namespace {

// Reads a note's text (filtered, without its glide mark) as the cell parser does, from left to right:
// an octave digit sets `octave` (which the voice carries on, faulty cell or not), a letter sets the
// pitch, so that an accidental written before it is lost, and a correction ends the text.
std::optional<WrittenNote> ScanNote(std::string_view text, std::int64_t& octave, bool pythagorean) {
  WrittenNote note;
  bool fault = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      octave = c - '0';
    } else if (c >= 'A' && c <= 'G') {
      if (note.Letter) {
        fault = true;
      } else {
        note.Letter = c;
        note.Accidentals = 0;
      }
    } else if (c == '#') {
      ++note.Accidentals;
    } else if (c == 'b') {
      --note.Accidentals;
    } else if (c == '~') {
      fault = true;
    } else if (c == '+' || c == '-') {
      if (!pythagorean) {
        std::int32_t n = 0;
        const char* first = text.data() + i + (c == '+' ? 1 : 0);
        const char* last = text.data() + text.size();
        auto [ptr, ec] = std::from_chars(first, last, n);
        // "+-1" and the like are no integer for the parser either.
        if (ec != std::errc() || ptr != last || (c == '+' && first != last && *first == '-')) fault = true;
        note.Commas = n;
      }
      break;
    }
  }
  if (!note.Letter || fault) return std::nullopt;
  note.Octave = octave;
  return note;
}

}  // namespace

ExactPitch WrittenNote::Pitch() const { return SpelledPitch(Letter, Accidentals, Commas, Octave); }

std::string WrittenNote::Name() const {
  std::string name(1, Letter);
  name.append(static_cast<std::size_t>(Accidentals > 0 ? Accidentals : 0), '#');
  name.append(static_cast<std::size_t>(Accidentals < 0 ? -Accidentals : 0), 'b');
  name += std::to_string(Octave);
  if (Commas > 0) name += '+';
  if (Commas != 0) name += std::to_string(Commas);
  return name;
}

std::optional<WrittenNote> ReadNote(std::string_view cellText, std::int64_t octave, bool pythagorean) {
  std::string text = FilterCellText(cellText);
  if (text.empty() || text.find('S') != std::string::npos || text.find('=') != std::string::npos) {
    return std::nullopt;
  }
  if (text.back() == '~') text.pop_back();
  return ScanNote(text, octave, pythagorean);
}

std::optional<ExactPitch> NotePitch(std::string_view cellText, std::int64_t octave, bool pythagorean) {
  const auto note = ReadNote(cellText, octave, pythagorean);
  if (!note) return std::nullopt;
  return note->Pitch();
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
        if (const auto note = ScanNote(text, octave, pythagorean)) pitch = note->Pitch();
      }
    }
    out.push_back(pitch);
    previous = pitch;
  }
  return out;
}

}  // namespace sonavel
