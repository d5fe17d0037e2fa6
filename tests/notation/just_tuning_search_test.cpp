// The tuner against a search of its own: on small random progressions, every choice of spelling and
// commas within a wide window, column after column, and the best of them by the same order of
// criteria. The tuner's answer must cost exactly as little.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "notation/exact_pitch.h"
#include "notation/interval_ratio.h"
#include "notation/just_tuning.h"

namespace sonavel {
namespace {

using Voices = std::vector<std::vector<std::string>>;

// Commas tried for every struck note: far beyond what a few chords can drift.
constexpr int Window = 5;

// A note as the search moves it: its letter and accidentals, and its commas.
struct Place {
  char letter = 'C';
  int accidentals = 0;
  int commas = 0;
  auto operator<=>(const Place&) const = default;
};

ExactPitch PitchOf(const Place& p) { return WrittenNote{p.letter, p.accidentals, p.commas, 3}.Pitch(); }

// Pure when the quotient, octaves aside, is 1, 3/2, 4/3, 5/4, 8/5, 6/5 or 5/3.
bool Pure(const Place& a, const Place& b) {
  const ExactPitch i = IntervalBetween(PitchOf(a), PitchOf(b));
  const std::pair<std::int64_t, std::int64_t> e{i.Three, i.Five};
  for (const auto& pure : {std::pair<std::int64_t, std::int64_t>{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, -1}, {-1, 1}}) {
    if (e == pure) return true;
  }
  return false;
}

int Semitone(char letter) {
  switch (letter) {
    case 'C': return 0;
    case 'D': return 2;
    case 'E': return 4;
    case 'F': return 5;
    case 'G': return 7;
    case 'A': return 9;
    default: return 11;
  }
}
int KeyOf(const Place& p) { return ((Semitone(p.letter) + p.accidentals) % 12 + 12) % 12; }

// The spellings of a key with at most two sharps or flats.
std::vector<Place> SpellingsOf(int key) {
  std::vector<Place> out;
  for (const char letter : std::string("CDEFGAB")) {
    for (int a = -2; a <= 2; ++a) {
      if (KeyOf(Place{letter, a, 0}) == key) out.push_back(Place{letter, a, 0});
    }
  }
  return out;
}

// What a path costs after purity, in the tuner's order: respellings (one each, three more per
// accidental added), the squared comma moves of a voice's note struck again with the same spelling,
// each column's distance from the anchor's commas (its lower median), the commas written.
using Cost = std::tuple<long long, long long, long long, long long>;
Cost operator+(const Cost& a, const Cost& b) {
  return {std::get<0>(a) + std::get<0>(b), std::get<1>(a) + std::get<1>(b), std::get<2>(a) + std::get<2>(b),
          std::get<3>(a) + std::get<3>(b)};
}

int Respelling(const Place& written, const Place& p) {
  if (p.letter == written.letter && p.accidentals == written.accidentals) return 0;
  return 1 + 3 * std::max(0, std::abs(p.accidentals) - std::abs(written.accidentals));
}

enum class Kind { Silent, Struck, Held };
struct Cell {
  Kind kind = Kind::Silent;
  Place written;
  long double height = 0;
};

// The piece as the search sees it: what each cell does, where it sounds, and the anchor.
struct Piece {
  std::vector<std::vector<Cell>> cells;  // voice, column
  int columns = 0;
  int anchorColumn = -1;
  int anchorVoice = -1;
  Place anchor;
};

Piece Read(const Voices& voices) {
  Piece piece;
  piece.columns = static_cast<int>(voices.front().size());
  for (const auto& texts : voices) {
    std::vector<Cell> row;
    std::int64_t octave = 3;
    bool sounding = false;
    for (const auto& text : texts) {
      Cell cell;
      if (text == "=") {
        cell.kind = sounding ? Kind::Held : Kind::Silent;
        if (sounding) cell.height = row.back().height;
      } else if (const auto note = ReadNote(text, octave, false)) {
        octave = note->Octave;
        cell.kind = Kind::Struck;
        cell.written = Place{note->Letter, note->Accidentals, static_cast<int>(note->Commas)};
        cell.height = note->Pitch().Octaves();
      }
      sounding = cell.kind != Kind::Silent;
      row.push_back(cell);
    }
    piece.cells.push_back(row);
  }
  for (int c = 0; c < piece.columns && piece.anchorColumn < 0; ++c) {
    for (std::size_t v = 0; v < piece.cells.size(); ++v) {
      const Cell& cell = piece.cells[v][static_cast<std::size_t>(c)];
      if (cell.kind == Kind::Silent) continue;
      if (piece.anchorVoice < 0 || cell.height < piece.cells[static_cast<std::size_t>(piece.anchorVoice)][static_cast<std::size_t>(c)].height) {
        piece.anchorVoice = static_cast<int>(v);
        piece.anchor = cell.written;
      }
      piece.anchorColumn = c;
    }
  }
  return piece;
}

// The lowest sounding voice of a column, or -1.
int Lowest(const Piece& piece, int c) {
  int lowest = -1;
  for (std::size_t v = 0; v < piece.cells.size(); ++v) {
    const Cell& cell = piece.cells[v][static_cast<std::size_t>(c)];
    if (cell.kind == Kind::Silent) continue;
    if (lowest < 0 || cell.height < piece.cells[static_cast<std::size_t>(lowest)][static_cast<std::size_t>(c)].height) lowest = static_cast<int>(v);
  }
  return lowest;
}

// The places of the sounding voices of a column; silent voices keep a default place.
using State = std::vector<Place>;

// The cost of column c once its places are chosen, coming from the places of the column before.
Cost StepCost(const Piece& piece, int c, const State& before, const State& now) {
  long long respellings = 0, common = 0, commas = 0;
  std::vector<int> levels;
  for (std::size_t v = 0; v < piece.cells.size(); ++v) {
    const Cell& cell = piece.cells[v][static_cast<std::size_t>(c)];
    if (cell.kind == Kind::Silent) continue;
    levels.push_back(now[v].commas);
    if (cell.kind != Kind::Struck) continue;
    respellings += Respelling(cell.written, now[v]);
    commas += std::abs(now[v].commas);
    if (c == 0 || piece.cells[v][static_cast<std::size_t>(c - 1)].kind == Kind::Silent) continue;
    const Place& prev = before[v];
    if (prev.letter == now[v].letter && prev.accidentals == now[v].accidentals) {
      common += static_cast<long long>(now[v].commas - prev.commas) * (now[v].commas - prev.commas);
    }
  }
  long long level = 0;
  if (!levels.empty()) {
    std::sort(levels.begin(), levels.end());
    level = std::abs(levels[(levels.size() - 1) / 2] - piece.anchor.commas);
  }
  return {respellings, common, level, commas};
}

// The choices of a column's struck notes that make the most pure pairs with each other and with the
// held notes, and among them those that respell least.
std::vector<State> BestChoices(const Piece& piece, int c, const State& held) {
  const std::size_t voices = piece.cells.size();
  std::vector<std::size_t> heldVoices;
  // The window reaches as far around the held notes as around the unaltered notes.
  int low = 0, high = 0;
  for (std::size_t v = 0; v < voices; ++v) {
    if (piece.cells[v][static_cast<std::size_t>(c)].kind != Kind::Held) continue;
    heldVoices.push_back(v);
    low = std::min(low, held[v].commas);
    high = std::max(high, held[v].commas);
  }
  std::vector<std::size_t> struck;
  std::vector<std::vector<Place>> options;
  for (std::size_t v = 0; v < voices; ++v) {
    const Cell& cell = piece.cells[v][static_cast<std::size_t>(c)];
    if (cell.kind != Kind::Struck) continue;
    struck.push_back(v);
    std::vector<Place> mine;
    // The first bass keeps its pitch, and its key keeps its name in that column.
    if (c == piece.anchorColumn && static_cast<int>(v) == piece.anchorVoice) {
      mine.push_back(piece.anchor);
    } else {
      const bool anchorKey = c == piece.anchorColumn && KeyOf(cell.written) == KeyOf(piece.anchor);
      for (Place p : anchorKey ? std::vector<Place>{cell.written} : SpellingsOf(KeyOf(cell.written))) {
        for (int k = low - Window; k <= high + Window; ++k) {
          p.commas = k;
          mine.push_back(p);
        }
      }
    }
    options.push_back(mine);
  }
  int bestPurity = -1, fewest = 0;
  std::vector<State> best;
  State trial = held;
  std::function<void(std::size_t, int)> search = [&](std::size_t i, int purity) {
    if (i == struck.size()) {
      int respelled = 0;
      for (const std::size_t v : struck) respelled += Respelling(piece.cells[v][static_cast<std::size_t>(c)].written, trial[v]);
      if (purity > bestPurity || (purity == bestPurity && respelled < fewest)) {
        bestPurity = purity;
        fewest = respelled;
        best.clear();
      }
      if (purity == bestPurity && respelled == fewest) best.push_back(trial);
      return;
    }
    for (const Place& p : options[i]) {
      int gain = 0;
      for (const std::size_t h : heldVoices) gain += Pure(trial[h], p);
      for (std::size_t j = 0; j < i; ++j) gain += Pure(trial[struck[j]], p);
      trial[struck[i]] = p;
      search(i + 1, purity + gain);
    }
  };
  search(0, 0);
  return best;
}

struct Best {
  Cost cost;
  bool returned = true;  // the end comes back to the first bass's pitch as `Fixe` asks
  std::vector<State> path;
};

// Every path of best choices, column by column, paths that reach the same places merged (what
// follows depends on nothing else); the cheapest end, with `Fixe` the cheapest that comes back.
Best Search(const Piece& piece, JustDrift drift) {
  const std::size_t voices = piece.cells.size();
  std::map<State, Cost> paths{{State(voices), Cost{}}};
  std::map<State, std::vector<State>> choicesByHeld;
  std::vector<std::map<State, State>> cameFrom(static_cast<std::size_t>(piece.columns));
  // Silent columns at the end cost nothing; the return is the last sounding column's.
  int last = piece.columns - 1;
  while (last > 0 && Lowest(piece, last) < 0) --last;
  for (int c = 0; c <= last; ++c) {
    std::map<State, Cost> next;
    for (const auto& [before, cost] : paths) {
      State held(voices);
      for (std::size_t v = 0; v < voices; ++v) {
        if (piece.cells[v][static_cast<std::size_t>(c)].kind == Kind::Held) held[v] = before[v];
      }
      auto found = choicesByHeld.find(held);
      if (found == choicesByHeld.end()) found = choicesByHeld.emplace(held, BestChoices(piece, c, held)).first;
      for (const State& now : found->second) {
        const Cost total = cost + StepCost(piece, c, before, now);
        const auto [it, fresh] = next.emplace(now, total);
        if (fresh || total < it->second) {
          it->second = total;
          cameFrom[static_cast<std::size_t>(c)][now] = before;
        }
      }
    }
    choicesByHeld.clear();
    paths = std::move(next);
  }
  const int bass = Lowest(piece, last);
  auto comesBack = [&](const State& s) {
    if (bass < 0) return true;
    const Place& p = s[static_cast<std::size_t>(bass)];
    return p.letter != piece.anchor.letter || p.accidentals != piece.anchor.accidentals || p.commas == piece.anchor.commas;
  };
  std::optional<std::pair<Cost, State>> libre, fixe;
  for (const auto& [s, cost] : paths) {
    if (!libre || cost < libre->first) libre = {cost, s};
    if (comesBack(s) && (!fixe || cost < fixe->first)) fixe = {cost, s};
  }
  const bool returned = drift == JustDrift::Libre || fixe.has_value();
  const auto& [cost, end] = drift == JustDrift::Fixe && fixe ? *fixe : *libre;
  Best best{cost, returned, std::vector<State>(static_cast<std::size_t>(piece.columns), State(voices))};
  State s = end;
  for (int c = last; c >= 0; --c) {
    best.path[static_cast<std::size_t>(c)] = s;
    s = cameFrom[static_cast<std::size_t>(c)][s];
  }
  return best;
}

// A path written as its cells, a voice a line, silent voices as "_".
std::string Shown(const Piece& piece, const std::vector<State>& path) {
  std::string out;
  for (std::size_t v = 0; v < piece.cells.size(); ++v) {
    out += "\n ";
    for (std::size_t c = 0; c < path.size(); ++c) {
      if (piece.cells[v][c].kind == Kind::Silent) {
        out += " _";
        continue;
      }
      const Place& p = path[c][v];
      out += " " + WrittenNote{p.letter, p.accidentals, p.commas, 3}.Name();
    }
  }
  return out;
}

// What the tuner's answer costs, by the same measure, and whether each of its columns is one of the
// best choices given the notes it holds into it.
Cost CostOf(const Piece& piece, const Voices& tuned, std::string& fault) {
  const std::size_t voices = piece.cells.size();
  std::vector<State> places(static_cast<std::size_t>(piece.columns), State(voices));
  for (std::size_t v = 0; v < voices; ++v) {
    std::int64_t octave = 3;
    for (int c = 0; c < piece.columns; ++c) {
      const Cell& cell = piece.cells[v][static_cast<std::size_t>(c)];
      if (cell.kind == Kind::Held) places[static_cast<std::size_t>(c)][v] = places[static_cast<std::size_t>(c - 1)][v];
      if (cell.kind != Kind::Struck) continue;
      const auto note = ReadNote(tuned[v][static_cast<std::size_t>(c)], octave, false);
      if (!note) {
        fault = "unreadable cell " + tuned[v][static_cast<std::size_t>(c)];
        return {};
      }
      octave = note->Octave;
      places[static_cast<std::size_t>(c)][v] = Place{note->Letter, note->Accidentals, static_cast<int>(note->Commas)};
    }
  }
  Cost total;
  State before(voices);
  for (int c = 0; c < piece.columns; ++c) {
    State held(voices);
    for (std::size_t v = 0; v < voices; ++v) {
      if (piece.cells[v][static_cast<std::size_t>(c)].kind == Kind::Held) held[v] = before[v];
    }
    const std::vector<State> choices = BestChoices(piece, c, held);
    if (std::find(choices.begin(), choices.end(), places[static_cast<std::size_t>(c)]) == choices.end() && fault.empty()) {
      fault = "column " + std::to_string(c) + " is not among the purest, least respelled choices";
    }
    total = total + StepCost(piece, c, before, places[static_cast<std::size_t>(c)]);
    before = places[static_cast<std::size_t>(c)];
  }
  return total;
}

// Random short progressions of triads (now and then a note outside the chord), two or three voices;
// the roots move mostly by the steps that keep common tones, which the voices strike again or hold,
// so that commas drift as in the pump. Written in sharps as an import writes them, or in plain letters.
Voices RandomProgression(std::mt19937& random) {
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const int voices = 2 + pick(2);
  const int columns = 2 + pick(5);
  const bool sharps = pick(2) == 0;
  const char* const sharpNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  const char* const plainNames[] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
  const int steps[] = {3, 4, 5, 7, 8, 9, 2, 0};
  Voices out(static_cast<std::size_t>(voices));
  std::vector<int> lastKey(static_cast<std::size_t>(voices), -1);
  int root = pick(12);
  for (int c = 0; c < columns; ++c) {
    if (c > 0) root = (root + steps[pick(8)]) % 12;
    std::vector<int> chord = {root, (root + (pick(2) == 0 ? 3 : 4)) % 12, (root + 7) % 12};
    std::shuffle(chord.begin(), chord.end(), random);
    std::vector<std::string> texts(static_cast<std::size_t>(voices));
    std::vector<int> keys(static_cast<std::size_t>(voices), -1);
    // Common tones first: held, struck again, or let go.
    for (std::size_t v = 0; v < keys.size(); ++v) {
      if (c == 0 || lastKey[v] < 0 || std::find(chord.begin(), chord.end(), lastKey[v]) == chord.end()) continue;
      const int roll = pick(10);
      if (roll < 3) {
        texts[v] = "=";
      } else if (roll < 9) {
        keys[v] = lastKey[v];
      } else {
        texts[v] = "_";
      }
      chord.erase(std::find(chord.begin(), chord.end(), lastKey[v]));
    }
    for (std::size_t v = 0; v < keys.size(); ++v) {
      if (!texts[v].empty() || keys[v] >= 0) continue;
      if (c > 0 && pick(10) == 0) {
        texts[v] = "_";
        continue;
      }
      keys[v] = chord.empty() || pick(20) == 0 ? pick(12) : chord.front();
      if (!chord.empty() && keys[v] == chord.front()) chord.erase(chord.begin());
    }
    // Two voices never strike the same key at once: a doubling is one note for the tuner.
    std::vector<int> used;
    for (std::size_t v = 0; v < keys.size(); ++v) {
      if (keys[v] < 0) continue;
      while (std::find(used.begin(), used.end(), keys[v]) != used.end()) keys[v] = (keys[v] + 5) % 12;
      used.push_back(keys[v]);
    }
    for (std::size_t v = 0; v < keys.size(); ++v) {
      if (keys[v] >= 0) texts[v] = std::string(sharps ? sharpNames[keys[v]] : plainNames[keys[v]]) + std::to_string(2 + v);
      if (texts[v] == "_") texts[v].clear();
      // A hold after a silence would hold nothing.
      if (texts[v] == "=" && lastKey[v] < 0) texts[v].clear();
      lastKey[v] = texts[v] == "=" ? lastKey[v] : keys[v];
      out[v].push_back(texts[v]);
    }
  }
  return out;
}

std::string Shown(const Voices& voices) {
  std::string out;
  for (const auto& v : voices) {
    out += "\n ";
    for (const auto& cell : v) out += " " + (cell.empty() ? std::string("_") : cell);
  }
  return out;
}

void ExpectAsCheapAsTheSearch(const Voices& before, const std::string& name) {
  const Piece piece = Read(before);
  for (const JustDrift drift : {JustDrift::Libre, JustDrift::Fixe}) {
    JustRequest request;
    request.Drift = drift;
    const JustOutcome out = TuneJust(before, request);
    const Best best = Search(piece, drift);
    std::string fault;
    const Cost cost = CostOf(piece, out.Voices, fault);
    const std::string shown = name + (drift == JustDrift::Fixe ? " fixe" : " libre") + Shown(before) + "\ntuned:" + Shown(out.Voices);
    EXPECT_EQ(fault, "") << shown;
    EXPECT_EQ(cost, best.cost) << shown << "\nbest (respellings, common tones, level, commas): " << std::get<0>(best.cost)
                               << " " << std::get<1>(best.cost) << " " << std::get<2>(best.cost) << " "
                               << std::get<3>(best.cost) << "; tuner: " << std::get<0>(cost) << " " << std::get<1>(cost)
                               << " " << std::get<2>(cost) << " " << std::get<3>(cost) << "\nbest path (octaves aside):"
                               << Shown(piece, best.path);
    if (drift == JustDrift::Fixe) {
      EXPECT_EQ(out.ReturnImpossible, !best.returned) << shown;
    }
    EXPECT_FALSE(out.Bounded) << shown;
  }
}

Voices Lines(const std::vector<std::string>& lines) {
  Voices voices;
  for (const auto& line : lines) {
    std::vector<std::string> cells;
    std::size_t at = 0;
    while (at < line.size()) {
      const std::size_t end = std::min(line.find(' ', at), line.size());
      const std::string cell = line.substr(at, end - at);
      cells.push_back(cell == "_" ? std::string() : cell);
      at = end + 1;
    }
    voices.push_back(cells);
  }
  return voices;
}

// Progressions where offsets tried only at the common tones, the level and the fewest commas, one
// comma either side, fall short of the best.
TEST(JustTuningSearch, ProgressionsWhereTheBestOffsetIsNoNearbyTarget) {
  const struct {
    const char* name;
    std::vector<std::string> lines;
  } cases[] = {
      // The free C of the first chord sits a comma up so that the next chord, a sixth, keeps the level.
      {"a free note placed for the next chord's level", {"F#2 E2 _ E2 =", "C3 C3 D3 _ B3"}},
      {"from C# back to C#, an A tied into the last chord", {"C#2 D#2 F2 C#2", "C3 C3 C3 E3", "G#4 G#4 A4 ="}},
      {"six chords, a C held over a new one", {"Ab2 F#2 F#2 C2 = Bb2", "G3 C#3 A3 = Eb3 Eb3", "E4 Bb4 D4 F4 G4 F#4"}},
      {"a held A under changing chords", {"Eb2 F2 F2 E2 F#2", "A3 = Ab3 C#3 C#3", "E4 C4 C4 A4 Bb4"}},
      {"a struck-again Bb through five chords", {"G2 D2 D2 F2 Eb2 Eb2", "Bb3 F#3 Bb3 Bb3 Bb3 B3"}},
      {"a pedal E held twice", {"G2 E2 = = D#2 E2", "C#3 C#3 B3 B3 G#3 G#3", "A4 G#4 G#4 G4 C4 B4"}},
      {"after a rest, an Ab held over a new chord", {"C2 Eb2 _ Bb2 Bb2 Bb2", "C#3 Ab3 Ab3 = Eb3 F#3", "B4 B4 C4 _ G4 G4"}},
      // The return is the last sounding chord's, not that of the silence after it.
      {"the pump, then a rest", {"C3 C3 D3 D3 C3 _", "E3 F3 F3 G3 G3 _", "G3 A3 A3 B3 C4 _"}},
  };
  for (const auto& c : cases) ExpectAsCheapAsTheSearch(Lines(c.lines), c.name);
}

TEST(JustTuningSearch, RandomProgressionsCostAsLittleAsTheSearchFinds) {
  std::mt19937 random(30);
  for (int n = 0; n < 300; ++n) ExpectAsCheapAsTheSearch(RandomProgression(random), "case " + std::to_string(n));
}

}  // namespace
}  // namespace sonavel
