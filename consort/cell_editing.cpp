#include <algorithm>
#include <charconv>
#include <string>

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

}  // namespace

void TConsort::StepLetter(bool up) {
  const int col = Grid.Col();
  const int row = Grid.Row();
  std::string text = Grid.Cell(col, row);
  if (text.empty()) text = up ? "G" : "B";
  const auto pos = FirstLetter(text);
  if (pos == std::string::npos) return;
  char& letter = text[pos];
  if (up) {
    letter = letter == 'G' ? 'A' : static_cast<char>(letter + 1);
  } else {
    letter = letter == 'A' ? 'G' : static_cast<char>(letter - 1);
  }
  Grid.SetCell(col, row, text);
  Modified = true;
  MarkUnchecked();
}

void TConsort::Sharpen() {
  const int col = Grid.Col();
  const int row = Grid.Row();
  std::string text = Grid.Cell(col, row);
  if (const auto flat = text.find('b'); flat != std::string::npos) {
    text.erase(flat, 1);
  } else {
    InsertSign(text, '#');
  }
  Grid.SetCell(col, row, text);
  Modified = true;
  MarkUnchecked();
}

void TConsort::Flatten() {
  const int col = Grid.Col();
  const int row = Grid.Row();
  std::string text = Grid.Cell(col, row);
  if (const auto sharp = text.find('#'); sharp != std::string::npos) {
    text.erase(sharp, 1);
  } else {
    InsertSign(text, 'b');
  }
  Grid.SetCell(col, row, text);
  Modified = true;
  MarkUnchecked();
}

void TConsort::StepComma(bool up) {
  const int col = Grid.Col();
  const int row = Grid.Row();
  const std::string original = Grid.Cell(col, row);
  if (original.empty()) return;
  std::string text = original;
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
      return;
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
  Grid.SetCell(col, row, text);
  Modified = true;
  MarkUnchecked();
}

void TConsort::StepOctave(bool up) {
  const int col = Grid.Col();
  const int row = Grid.Row();
  if (row < 1) return;  // durations have no octave
  std::string text = Grid.Cell(col, row);
  if (text.find_first_not_of("0123456789") == std::string::npos) return;  // empty or digits only
  // A cell just typed or added has no parsed octave yet.
  if (!(SyntaxOk && LastCellOk) || !CellAt(row, col)) CheckSyntax(false);
  const TCellule* cell = CellAt(row, col);
  if (!cell) return;
  int octave = cell->Octave;
  if (up) {
    // Octave 10 would be written "10", which reads as octave 0: stop at 9.
    if (octave < 9) ++octave;
  } else if (octave > 1) {
    --octave;
  }
  const auto firstNonDigit = text.find_first_not_of("0123456789");
  text = std::to_string(octave) + text.substr(firstNonDigit);
  Grid.SetCell(col, row, text);
  CheckSyntax(false);
}

void TConsort::MoveColumn(bool right) {
  const int col = Grid.Col();
  const int row = Grid.Row();
  if (right && col < Grid.ColCount() - 1) Grid.SetCursor(col + 1, row);
  if (!right && col > 0) Grid.SetCursor(col - 1, row);
}

void TConsort::MoveVoice(bool up) {
  const int col = Grid.Col();
  const int row = Grid.Row();
  if (up && row > 1) Grid.SetCursor(col, row - 1);
  if (!up && row < Grid.RowCount() - 1) Grid.SetCursor(col, row + 1);
}

}  // namespace sonavel
