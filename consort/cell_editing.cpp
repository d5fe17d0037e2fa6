#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "consort/consort.h"

namespace sonavel {
namespace {

std::size_t FirstLetter(const std::string& text) {
  return text.find_first_of("ABCDEFG");
}

// The whole text as a signed integer, with an optional leading sign.
bool ReadCorrection(std::string_view text, long long& value) {
  if (text.empty()) return false;
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.front() == '+' || text.front() == '-') return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return false;
  if (negative) value = -value;
  return true;
}

void InsertSign(std::string& text, char sign) {
  const auto letter = FirstLetter(text);
  if (letter == std::string::npos) {
    text.push_back(sign);
  } else {
    text.insert(letter + 1, 1, sign);
  }
}


// A note letter, and neither a hold nor a silence, which end the reading before any octave.
bool SoundsNote(const std::string& text) {
  return FirstLetter(text) != std::string::npos && text.find_first_of("=S") == std::string::npos;
}

// Where the correction begins: digits from there on count commas, not the octave.
std::size_t CorrectionStart(const std::string& text) {
  const auto sign = text.find_first_of("+-");
  return sign == std::string::npos ? text.size() : sign;
}

// The places of the octave digits the cell writes (the last one decides).
std::vector<std::size_t> OctaveDigits(const std::string& text) {
  std::vector<std::size_t> places;
  const std::size_t end = CorrectionStart(text);
  for (std::size_t i = 0; i < end; ++i) {
    if (text[i] >= '0' && text[i] <= '9') places.push_back(i);
  }
  return places;
}

// A cell that hands the octave before it on to the next one: a hold, a silence, an empty cell, or
// one without a note letter or an octave digit.
bool PassesOctaveOn(const std::string& text) {
  if (text.find_first_of("=S") != std::string::npos) return true;
  return OctaveDigits(text).empty() && FirstLetter(text) == std::string::npos;
}

// Writes the octave into the cell's own digit (one left where several were), or, for a cell that
// inherits its octave, where the examples write it: after the letter and its accidentals, before the
// correction and the glide.
void WriteOctave(std::string& text, int octave) {
  const char digit = static_cast<char>('0' + octave);
  const std::vector<std::size_t> places = OctaveDigits(text);
  if (!places.empty()) {
    text[places.back()] = digit;
    for (auto it = places.rbegin() + 1; it != places.rend(); ++it) text.erase(*it, 1);
    return;
  }
  std::size_t at = CorrectionStart(text);
  if (at == text.size() && !text.empty() && text.back() == '~') --at;
  text.insert(at, 1, digit);
}

}  // namespace

void TConsort::EditCursorCell(const std::function<bool(std::string&)>& edit) {
  const int col = grid_.Col();
  const int row = grid_.Row();
  std::string text = grid_.Cell(col, row);
  if (!edit(text)) return;
  grid_.SetCell(col, row, text);
  modified_ = true;
  MarkUnchecked();
}

void TConsort::StepLetter(bool up) {
  EditCursorCell([up](std::string& text) {
    if (text.empty()) text = up ? "G" : "B";
    const auto pos = FirstLetter(text);
    if (pos == std::string::npos) return false;
    char& letter = text[pos];
    if (up) {
      letter = letter == 'G' ? 'A' : static_cast<char>(letter + 1);
    } else {
      letter = letter == 'A' ? 'G' : static_cast<char>(letter - 1);
    }
    return true;
  });
}

void TConsort::Sharpen() {
  EditCursorCell([](std::string& text) {
    if (const auto flat = text.find('b'); flat != std::string::npos) {
      text.erase(flat, 1);
    } else {
      InsertSign(text, '#');
    }
    return true;
  });
}

void TConsort::Flatten() {
  EditCursorCell([](std::string& text) {
    if (const auto sharp = text.find('#'); sharp != std::string::npos) {
      text.erase(sharp, 1);
    } else {
      InsertSign(text, 'b');
    }
    return true;
  });
}

void TConsort::StepComma(bool up) {
  EditCursorCell([this, up](std::string& text) {
    if (text.empty()) return false;
    const std::string original = text;
    const bool glide = text.back() == '~';
    if (glide) text.pop_back();
    auto pos = text.find('+');
    if (pos == std::string::npos) pos = text.find('-');
    if (pos == std::string::npos) {
      text += up ? "+1" : "-1";
    } else {
      long long n = 0;
      if (!ReadCorrection(std::string_view(text).substr(pos), n)) {
        prompts_.Message(BadTextMessage + original);
        return false;
      }
      n += up ? 1 : -1;
      text.erase(pos);
      if (n > 0) {
        text += "+" + std::to_string(n);
      } else if (n < 0) {
        text += std::to_string(n);
      }
    }
    if (glide) text.push_back('~');
    return true;
  });
}

void TConsort::StepOctave(bool up) {
  const int col = grid_.Col();
  const int row = grid_.Row();
  if (row < 1) return;  // durations have no octave
  std::string text = grid_.Cell(col, row);
  // A hold follows its note and a silence sounds nothing: neither has an octave of its own.
  if (!SoundsNote(text)) return;
  // A cell just typed or added has no parsed octave yet.
  if (!(syntaxOk_ && lastCellOk_) || !CellAt(row, col)) CheckSyntax(false);
  const TCellule* cell = CellAt(row, col);
  if (!cell) return;
  const int old = cell->Octave;
  const int octave = old + (up ? 1 : -1);
  // One digit is all the notation holds.
  if (octave < 0 || octave > 9 || old < 0 || old > 9) return;
  WriteOctave(text, octave);
  grid_.SetCell(col, row, text);
  // The next note that inherited the old octave keeps it: only this cell moves.
  for (int next = col + 1; next < grid_.ColCount(); ++next) {
    std::string following = grid_.Cell(next, row);
    if (PassesOctaveOn(following)) continue;
    if (OctaveDigits(following).empty() && SoundsNote(following)) {
      WriteOctave(following, old);
      grid_.SetCell(next, row, following);
    }
    break;
  }
  modified_ = true;
  CheckSyntax(false);
}

void TConsort::MoveColumn(bool right) {
  const int col = grid_.Col();
  const int row = grid_.Row();
  if (right && col < grid_.ColCount() - 1) grid_.SetCursor(col + 1, row);
  if (!right && col > 0) grid_.SetCursor(col - 1, row);
}

void TConsort::MoveVoice(bool up) {
  const int col = grid_.Col();
  const int row = grid_.Row();
  if (up && row > 1) grid_.SetCursor(col, row - 1);
  if (!up && row < grid_.RowCount() - 1) grid_.SetCursor(col, row + 1);
}

}  // namespace sonavel
