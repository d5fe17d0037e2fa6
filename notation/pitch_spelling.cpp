#include "notation/pitch_spelling.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "notation/tuning.h"

namespace sonavel {
namespace {

constexpr int Accidentals = 2 * MaxSpelledAccidentals + 1;
constexpr int Commas = 2 * MaxSpelledCommas + 1;
constexpr int CandidateCount = 7 * Accidentals * Commas;

// A spelling in octave 3, with its pitch brought into [0, 1200) for the search.
struct Candidate {
  double Class;  // cents above the nearest A at or below, 0 <= Class < 1200
  double Cents;  // the spelling in octave 3
  char Letter;
  std::int8_t Accidentals;
  std::int8_t Commas;
};

// The running pitch of the cell parser: the letter, then each accidental, then the commas.
double ParserCents(char letter, int accidentals, int commas) {
  const TuningConstants& t = Tuning();
  double p = NoteLetterCents(letter);
  for (int i = 0; i < accidentals; ++i) p += t.ChromaticStep;
  for (int i = 0; i > accidentals; --i) p -= t.ChromaticStep;
  return p + commas * t.SyntonicComma;
}

std::vector<Candidate> BuildCandidates() {
  std::vector<Candidate> out;
  out.reserve(CandidateCount);
  for (char letter = 'A'; letter <= 'G'; ++letter) {
    for (int a = -MaxSpelledAccidentals; a <= MaxSpelledAccidentals; ++a) {
      for (int c = -MaxSpelledCommas; c <= MaxSpelledCommas; ++c) {
        const double cents = ParserCents(letter, a, c);
        const double cls = cents - 1200.0 * std::floor(cents / 1200.0);
        out.push_back({cls, cents, letter, static_cast<std::int8_t>(a), static_cast<std::int8_t>(c)});
      }
    }
  }
  std::sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) { return a.Class < b.Class; });
  return out;
}

const std::vector<Candidate>& Candidates() {
  static const std::vector<Candidate> table = BuildCandidates();
  return table;
}

Spelling SpellingOf(const Candidate& c, int octave, double cents) {
  Spelling s;
  s.Letter = c.Letter;
  s.Accidentals = c.Accidentals;
  s.Commas = c.Commas;
  s.Octave = octave;
  s.Difference = cents - (c.Cents + 1200.0 * (octave - 3));
  return s;
}

// The octave that brings the candidate nearest to the pitch.
int OctaveFor(const Candidate& c, double cents) {
  return static_cast<int>(std::lround((cents - c.Cents) / 1200.0)) + 3;
}

bool Preferred(const Spelling& a, const Spelling& b) {
  if (std::abs(a.Commas) != std::abs(b.Commas)) return std::abs(a.Commas) < std::abs(b.Commas);
  if (std::abs(a.Accidentals) != std::abs(b.Accidentals)) return std::abs(a.Accidentals) < std::abs(b.Accidentals);
  return std::abs(a.Difference) < std::abs(b.Difference);
}

}  // namespace

double Spelling::Cents() const { return ParserCents(Letter, Accidentals, Commas) + 1200.0 * (Octave - 3); }

std::string Spelling::Text(bool withOctave) const {
  std::string out;
  if (withOctave) out += static_cast<char>('0' + std::clamp(Octave, 0, 9));
  out += Letter;
  out.append(static_cast<std::size_t>(std::abs(Accidentals)), Accidentals > 0 ? '#' : 'b');
  if (Commas != 0) {
    out += Commas > 0 ? '+' : '-';
    char buf[8];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, std::abs(Commas)).ptr);
  }
  return out;
}

std::optional<Spelling> MatchSpelling(double cents, double tolerance) {
  if (!std::isfinite(cents) || !(tolerance >= 0.0) || tolerance > 50.0) return std::nullopt;
  const auto& table = Candidates();
  const double cls = cents - 1200.0 * std::floor(cents / 1200.0);
  std::optional<Spelling> best;
  // The window around the pitch class, and its wrap round the octave's ends.
  for (const double shift : {0.0, 1200.0, -1200.0}) {
    const double lo = cls + shift - tolerance;
    const double hi = cls + shift + tolerance;
    if (hi < 0.0 || lo >= 1200.0) continue;
    auto it = std::lower_bound(table.begin(), table.end(), lo,
                               [](const Candidate& c, double v) { return c.Class < v; });
    for (; it != table.end() && it->Class <= hi; ++it) {
      const int octave = OctaveFor(*it, cents);
      if (octave < 0 || octave > 9) continue;
      const Spelling s = SpellingOf(*it, octave, cents);
      if (std::abs(s.Difference) > tolerance) continue;
      if (!best || Preferred(s, *best)) best = s;
    }
  }
  return best;
}

Spelling SpellingBelowC0(double cents) {
  const auto& table = Candidates();
  double lowest = table.front().Cents;
  for (const Candidate& c : table) lowest = std::min(lowest, c.Cents);
  lowest -= 3 * 1200.0;  // in octave 0
  if (!std::isfinite(cents)) cents = lowest;
  // Below the lowest spelling of octave 0 by more than half a semitone: up by whole octaves.
  if (cents < lowest - 50.0) cents += 1200.0 * std::ceil((lowest - 50.0 - cents) / 1200.0);
  Spelling best;
  bool found = false;
  for (const Candidate& c : table) {
    const Spelling s = SpellingOf(c, 0, cents);
    if (!found || std::abs(s.Difference) < std::abs(best.Difference) ||
        (std::abs(s.Difference) == std::abs(best.Difference) && Preferred(s, best))) {
      best = s;
      found = true;
    }
  }
  return best;
}

}  // namespace sonavel
