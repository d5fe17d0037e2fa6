#include "consort/pitch_readout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "consort/consort.h"
#include "midi/tmidi.h"
#include "notation/duration.h"
#include "notation/exact_pitch.h"
#include "notation/interval_ratio.h"
#include "notation/tuning.h"

namespace sonavel {
namespace {

// A number with a fixed count of decimals, written the French way whatever the locale; a sign only when asked and not zero.
std::string Fixed(long double value, int decimals, bool sign = false) {
  // Room for the largest double written out in full: a correction of millions of commas is legal.
  char digits[400];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, static_cast<double>(value),
                                          std::chars_format::fixed, decimals);
  if (error != std::errc()) return "?";
  std::string text(digits, end);
  const bool zero = text.find_first_not_of("-0.") == std::string::npos;
  if (zero && text.front() == '-') text.erase(0, 1);
  if (sign && !zero && text.front() != '-') text.insert(0, "+");
  // The program speaks French: a decimal comma.
  if (const auto point = text.find('.'); point != std::string::npos) text[point] = ',';
  return text;
}

// The equal-tempered key nearest to a pitch, named as the notation names octaves: "E3", "C#4".
std::string KeyName(const ReducedPitch& reduced) {
  static const char* const Names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  return std::string(Names[reduced.PitchClass % 12]) + std::to_string(3 + static_cast<std::int64_t>(reduced.OctaveShift));
}

// What a voice sounds in a column.
struct Sound {
  enum Kind { Note, Hold, Silence, Fault } What = Silence;
  std::optional<WrittenNote> Written;  // for a note, and for a hold of a note without fault
  std::string Error;
  int HeldFrom = -1;  // the column of the note a hold holds
};

Sound SoundAt(const TConsort& consort, int col, int row) {
  Sound sound;
  const TCellule* cell = consort.CellAt(row, col);
  if (!cell) return sound;
  if (!cell->ErrorText.empty()) {
    sound.What = Sound::Fault;
    sound.Error = cell->ErrorText;
    return sound;
  }
  if (cell->IsSilence) return sound;
  const TCellule* source = cell;
  if (cell->IsHold) {
    sound.What = Sound::Hold;
    while (source->IsHold && source->Prev) source = source->Prev;
    sound.HeldFrom = source->Col;
    if (!source->ErrorText.empty() || source->IsSilence) return sound;
  } else {
    sound.What = Sound::Note;
  }
  sound.Written = ReadNote(consort.Grid().Cell(source->Col, source->Row), source->Octave, consort.Pythagorean());
  if (!sound.Written && sound.What == Sound::Note) sound.What = Sound::Fault;
  return sound;
}

std::string Place(int col, int row) {
  return "Voix " + std::to_string(row) + ", colonne " + std::to_string(col + 1);
}

std::string IntervalLine(int voice, const WrittenNote& other, const WrittenNote& note) {
  const ExactPitch up = IntervalBetween(other.Pitch(), note.Pitch());
  std::string line = "voix " + std::to_string(voice) + " (" + other.Name() + ") : ";
  if (up == ExactPitch{}) return line + "1/1, unisson";
  const double cents = IntervalCents(up);
  const bool above = cents > 0;
  const ExactPitch interval = above ? up : IntervalBetween(note.Pitch(), other.Pitch());
  line += RatioText(interval);
  // Large terms say little written out: their primes tell which commas and thirds they hold.
  if (const auto ratio = IntervalAsRatio(interval); ratio && std::max(ratio->Numerator, ratio->Denominator) > 1000) {
    line += " = " + FactorizedText(interval);
  }
  line += above ? " au-dessus, " : " au-dessous, ";
  return line + Fixed(cents, 3, true) + " cents";
}

// A diapason with the decimals it has, the French way: "415", "415,3".
std::string DiapasonName(double hz) {
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::round(hz * 1000.0) / 1000.0);
  std::string name = ec == std::errc() ? std::string(buffer, end) : std::string();
  std::replace(name.begin(), name.end(), '.', ',');
  return name;
}

}  // namespace

void PitchReadout::TextsChanged(int fromCol) { parsedThrough_ = std::min(parsedThrough_, fromCol - 1); }

void PitchReadout::ShapeChanged() {
  parsedThrough_ = -1;
  relink_ = true;
}

void PitchReadout::ParseThrough(int col) {
  TabGrid& grid = consort_.Grid();
  if (relink_) {
    consort_.EnsureCells();
    relink_ = false;
  }
  if (pythagorean_ != consort_.Pythagorean()) {
    pythagorean_ = consort_.Pythagorean();
    parsedThrough_ = -1;
  }
  col = std::min(col, grid.ColCount() - 1);
  if (col <= parsedThrough_) return;
  for (int row = 1; row < grid.RowCount(); ++row) {
    for (int c = parsedThrough_ + 1; c <= col; ++c) {
      TCellule* cell = consort_.CellAt(row, c);
      if (!cell) {
        // A grid that grew without saying so: attach what is missing and read again.
        consort_.EnsureCells();
        cell = consort_.CellAt(row, c);
      }
      cell->Parse(grid.Cell(c, row), cell->Prev, pythagorean_);
    }
  }
  parsedThrough_ = col;
}

std::vector<std::string> PitchReadout::Lines(int col, int row) {
  const TabGrid& grid = consort_.Grid();
  if (col < 0 || row < 0 || col >= grid.ColCount() || row >= grid.RowCount()) return {};
  if (row == 0) {
    const Fraction f = ParseDuration(grid.Cell(col, 0));
    if (f.Denominator == 0) return {"Colonne " + std::to_string(col + 1) + " : durée nulle"};
    std::int32_t numerator = f.Numerator;
    std::int32_t denominator = f.Denominator;
    ReduceFraction(numerator, denominator);
    return {"Colonne " + std::to_string(col + 1) + " : durée " + FractionText(numerator, denominator) +
            (denominator == 1 ? " temps" : " de temps")};
  }
  ParseThrough(col);
  const Sound sound = SoundAt(consort_, col, row);
  const std::string place = Place(col, row);
  switch (sound.What) {
    case Sound::Silence:
      return {place + " : silence"};
    case Sound::Fault:
      return {place + " : faute, " + sound.Error};
    case Sound::Hold:
      if (!sound.Written) return {place + " : tenue d'une note en faute (colonne " + std::to_string(sound.HeldFrom + 1) + ")"};
      break;
    case Sound::Note:
      break;
  }
  const WrittenNote& note = *sound.Written;
  const ExactPitch pitch = note.Pitch();
  const long double octaves = pitch.Octaves();
  const ReducedPitch reduced = ReducePitch(static_cast<double>(1200.0L * octaves));
  std::vector<std::string> lines;
  lines.push_back(place + " : " + (sound.What == Sound::Hold ? "tenue de " : "") + note.Name());
  // At another diapason than 440 Hz every frequency moves with it, and the line says which it is.
  const double diapason = consort_.Midi().Tuning().DiapasonHz;
  const std::string reference = diapason == StandardDiapasonHz ? std::string() : " (la3 = " + DiapasonName(diapason) + " Hz)";
  lines.push_back(Fixed(static_cast<long double>(diapason) * std::exp2(octaves), 2) + " Hz" + reference + ", " +
                  Fixed(reduced.Deviation, 3, true) + " cents du tempéré (" + KeyName(reduced) + ")");
  for (int other = 1; other < grid.RowCount(); ++other) {
    if (other == row) continue;
    const Sound voice = SoundAt(consort_, col, other);
    if (voice.Written) lines.push_back(IntervalLine(other, *voice.Written, note));
  }
  return lines;
}

std::string OneLine(const std::vector<std::string>& lines) {
  std::string line;
  for (const std::string& part : lines) {
    if (!line.empty()) line += " ; ";
    line += part;
  }
  return line;
}

}  // namespace sonavel
