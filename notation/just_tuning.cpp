#include "notation/just_tuning.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <optional>
#include <unordered_map>
#include <utility>

#include "notation/cell_text.h"
#include "notation/exact_pitch.h"

namespace sonavel {
namespace {

// How far the search goes. A chorale column strikes three or four pitch classes (doublings share
// one), holds a few notes, and its chord is pure in one or two shapes, mostly in one free group (or
// none, when a held note fixes it), so that a column has a handful of states: a shape times the
// offsets of a window of five to seven commas, and only the states that the next column can tell
// apart are kept (the notes it holds or strikes again). The search is exact while no column exceeds
// these bounds; beyond them it keeps the cheapest states, places the classes one by one, and says so
// (`JustOutcome::Bounded`).
constexpr std::size_t MaxStatesPerColumn = 48;
constexpr std::size_t MaxExhaustiveClasses = 5;
constexpr std::size_t MaxFreeGroups = 3;
// The commas tried around the offsets where a free group's own costs are least (see `Offsets`), and
// the widest window of offsets taken whole.
constexpr int OffsetReach = 2;
constexpr std::size_t MaxOffsetsPerGroup = 12;
// The spellings a note may take: its letter with at most two sharps or flats.
constexpr int MaxAccidentals = 2;

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int Mod(int a, int b) { return ((a % b) + b) % b; }

// A note's place: F steps along the line of fifths from C (the spelling), K syntonic commas.
struct Pos {
  std::int16_t F = 0;
  std::int16_t K = 0;
  bool operator==(const Pos&) const = default;
  auto operator<=>(const Pos&) const = default;
};

int FifthsOfLetter(char letter) {
  switch (letter) {
    case 'F': return -1;
    case 'C': return 0;
    case 'G': return 1;
    case 'D': return 2;
    case 'A': return 3;
    case 'E': return 4;
    default: return 5;  // B
  }
}
char LetterOfFifths(int f) { return "FCGDAEB"[Mod(f + 1, 7)]; }
int AccidentalsOfFifths(int f) { return FloorDiv(f + 1, 7); }
int KeyClass(int f) { return Mod(7 * f, 12); }

// Two notes are at a pure consonance when their quotient is 1, 3/2, 5/4 or 6/5 up to octaves and
// inversion: on the line of fifths 0 or 1 apart with the same commas, 4 apart (a major third) or 3
// apart (a minor third) with one comma between them, the upper spelling the lower in commas.
bool Pure(Pos a, Pos b) {
  const int d = b.F - a.F;
  const int k = b.K - a.K;
  if (d >= -1 && d <= 1) return k == 0;
  if (d == 3 || d == 4) return k == -1;
  if (d == -3 || d == -4) return k == 1;
  return false;
}
bool ConsonantKeys(int f1, int f2) {
  const int d = Mod(KeyClass(f2) - KeyClass(f1), 12);
  return d == 0 || d == 3 || d == 4 || d == 5 || d == 7 || d == 8 || d == 9;
}

enum class Kind { Silent, Hold, Note, Faulty };

struct Cell {
  Kind kind = Kind::Silent;
  bool sounding = false;
  bool glide = false;     // ends with "~"
  bool digit = false;     // writes its own octave
  bool digitFirst = false;  // writes it before the letter ("3D#"), as the MIDI import does
  int octave = 3;         // the octave the cell parser gives it (inherited or written)
  WrittenNote note;       // for a note
  Pos pos;                // what sounds, for a sounding cell (a hold: the note it continues)
  long double height = 0; // octaves above A3 of what sounds
};

int LastDigitBeforeCorrection(const std::string& text, int fallback) {
  int octave = fallback;
  for (const char c : text) {
    if (c == '+' || c == '-') break;
    if (c >= '0' && c <= '9') octave = c - '0';
  }
  return octave;
}

std::vector<Cell> ReadVoice(const std::vector<std::string>& texts) {
  std::vector<Cell> cells(texts.size());
  int octave = 3;
  const Cell* prev = nullptr;
  for (std::size_t c = 0; c < texts.size(); ++c) {
    Cell& cell = cells[c];
    std::string text = FilterCellText(texts[c]);
    cell.octave = octave;
    if (text.empty() || text.find('S') != std::string::npos) {
      cell.kind = Kind::Silent;
    } else {
      if (text.back() == '~') {
        cell.glide = true;
        text.pop_back();
      }
      if (text.find('=') != std::string::npos) {
        cell.kind = Kind::Hold;
        if (prev && prev->sounding) {
          cell.sounding = true;
          cell.pos = prev->pos;
          cell.height = prev->height;
        }
      } else if (const auto note = ReadNote(text, octave, false)) {
        cell.kind = Kind::Note;
        cell.note = *note;
        cell.octave = static_cast<int>(note->Octave);
        cell.digit = LastDigitBeforeCorrection(text, -1) >= 0;
        cell.digitFirst = text.front() >= '0' && text.front() <= '9';
        const int f = FifthsOfLetter(note->Letter) + 7 * note->Accidentals;
        // Beyond the range a cell can spell, the note is left as it is and sounds nothing here.
        if (f >= -60 && f <= 60 && note->Commas >= -1000 && note->Commas <= 1000) {
          cell.sounding = true;
          cell.pos = Pos{static_cast<std::int16_t>(f), static_cast<std::int16_t>(note->Commas)};
          cell.height = note->Pitch().Octaves();
        }
      } else {
        cell.kind = Kind::Faulty;
        cell.octave = LastDigitBeforeCorrection(text, -1);
        cell.digit = cell.octave >= 0;
        if (!cell.digit) cell.octave = octave;
      }
    }
    octave = cell.octave;
    prev = &cell;
  }
  return cells;
}

// Pitch class and deviation of a place, as the glide rule compares them.
std::pair<int, double> KeyAndDeviation(Pos p) {
  const double cents = 1200.0 * (p.F * std::log2(1.5)) + p.K * 1200.0 * std::log2(81.0 / 80.0);
  const double key = std::round(cents / 100.0);
  return {Mod(static_cast<int>(key), 12), cents - 100.0 * key};
}
bool GlidePasses(Pos from, Pos to) {
  const auto [k1, d1] = KeyAndDeviation(from);
  const auto [k2, d2] = KeyAndDeviation(to);
  return k1 == k2 && std::abs(d1 - d2) > 1e-6;
}

// Lexicographic cost of a path.
struct Cost {
  long long glides = 0, respellings = 0, commonTones = 0, level = 0, commas = 0;
  Cost operator+(const Cost& o) const {
    return {glides + o.glides, respellings + o.respellings, commonTones + o.commonTones, level + o.level, commas + o.commas};
  }
  auto operator<=>(const Cost&) const = default;
};

// The struck notes of one column gathered by key: doublings sound best on one place, which also keeps
// them pure with each other.
struct PitchClassGroup {
  int key = 0;
  std::vector<int> voices;
  std::vector<int> spellings;  // the F values it may take, its own first
  std::vector<int> written;    // the voices' own F values
};

// A purity-maximal choice for the struck classes of a column: a place per class, a class linked by
// pure pairs to a held note fixed in place (`group` -1), the others in free groups whose commas move
// together.
struct Shape {
  std::vector<Pos> places;  // per class; K relative to the first held note, or to the free group
  std::vector<int> group;
  int groups = 0;
  int respellings = 0;
};
struct Shapes {
  int purity = 0;
  std::vector<Shape> list;
  bool bounded = false;
};

class ShapeSearch {
 public:
  ShapeSearch(const std::vector<Pos>& held, const std::vector<PitchClassGroup>& classes)
      : held_(held), classes_(classes), chosen_(classes.size()) {}

  Shapes Run() {
    Shapes out;
    if (classes_.size() > MaxExhaustiveClasses) {
      Greedy();
      out.bounded = true;
    } else {
      Exhaustive(0, 0);
    }
    out.purity = best_;
    int fewest = INT_MAX;
    for (const auto& s : found_) fewest = std::min(fewest, Respellings(s));
    std::vector<Shape> shapes;
    for (const auto& s : found_) {
      if (Respellings(s) != fewest) continue;
      Shape shape = Grouped(s);
      shape.respellings = fewest;
      if (std::find_if(shapes.begin(), shapes.end(), [&](const Shape& o) {
            return o.places == shape.places && o.group == shape.group;
          }) == shapes.end()) {
        shapes.push_back(std::move(shape));
      }
    }
    out.list = std::move(shapes);
    return out;
  }

 private:
  int Weight(std::size_t i) const { return static_cast<int>(classes_[i].voices.size()); }

  std::pair<int, int> Window(std::size_t i) const {
    if (!held_.empty()) {
      int lo = INT_MAX, hi = INT_MIN;
      for (const Pos& h : held_) lo = std::min<int>(lo, h.K), hi = std::max<int>(hi, h.K);
      return {lo - 2, hi + 2};
    }
    // Without held notes, moving every place by a comma changes no pair: the first class stays.
    return i == 0 ? std::pair{0, 0} : std::pair{-2, 2};
  }

  int Gain(std::size_t i, Pos p) const {
    int gain = 0;
    for (const Pos& h : held_) gain += Pure(h, p) ? Weight(i) : 0;
    for (std::size_t j = 0; j < i; ++j) gain += Pure(chosen_[j], p) ? Weight(i) * Weight(j) : 0;
    return gain;
  }

  // The most that the classes from i on can still add.
  int Bound(std::size_t i) const {
    int bound = 0;
    int before = 0;
    for (std::size_t j = 0; j < i; ++j) before += Weight(j);
    for (std::size_t j = i; j < classes_.size(); ++j) {
      bound += Weight(j) * (static_cast<int>(held_.size()) + before);
      before += Weight(j);
    }
    return bound;
  }

  void Exhaustive(std::size_t i, int score) {
    if (score + Bound(i) < best_) return;
    if (i == classes_.size()) {
      if (score > best_) {
        best_ = score;
        found_.clear();
      }
      found_.push_back(chosen_);
      return;
    }
    const auto [lo, hi] = Window(i);
    for (const int f : classes_[i].spellings) {
      for (int k = lo; k <= hi; ++k) {
        const Pos p{static_cast<std::int16_t>(f), static_cast<std::int16_t>(k)};
        chosen_[i] = p;
        Exhaustive(i + 1, score + Gain(i, p));
      }
    }
  }

  void Greedy() {
    int score = 0;
    for (std::size_t i = 0; i < classes_.size(); ++i) {
      const auto [lo, hi] = Window(i);
      int bestGain = -1;
      Pos bestPos;
      for (const int f : classes_[i].spellings) {
        for (int k = lo; k <= hi; ++k) {
          const Pos p{static_cast<std::int16_t>(f), static_cast<std::int16_t>(k)};
          const int g = Gain(i, p);
          if (g > bestGain) bestGain = g, bestPos = p;
        }
      }
      chosen_[i] = bestPos;
      score += bestGain;
    }
    best_ = score;
    found_.push_back(chosen_);
  }

  // A respelled note costs one, and three more per accidental it adds: D# becomes Eb before G
  // becomes F##.
  int Respellings(const std::vector<Pos>& places) const {
    int n = 0;
    for (std::size_t i = 0; i < places.size(); ++i) {
      for (const int f : classes_[i].written) {
        if (f == places[i].F) continue;
        n += 1 + 3 * std::max(0, std::abs(AccidentalsOfFifths(places[i].F)) - std::abs(AccidentalsOfFifths(f)));
      }
    }
    return n;
  }

  // Splits the classes into the parts of the graph of pure pairs: a part that reaches a held note is
  // fixed, another one may move by whole commas without changing a pair.
  Shape Grouped(const std::vector<Pos>& places) const {
    const std::size_t h = held_.size();
    const std::size_t n = h + places.size();
    std::vector<int> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&](int x) {
      while (parent[x] != x) x = parent[x] = parent[parent[x]];
      return x;
    };
    auto at = [&](std::size_t i) { return i < h ? held_[i] : places[i - h]; };
    for (std::size_t a = 0; a < n; ++a) {
      for (std::size_t b = a + 1; b < n; ++b) {
        if (Pure(at(a), at(b))) parent[find(static_cast<int>(a))] = find(static_cast<int>(b));
      }
    }
    Shape shape;
    shape.places = places;
    shape.group.assign(places.size(), -2);
    std::map<int, int> freeIds;
    for (std::size_t i = 0; i < places.size(); ++i) {
      const int root = find(static_cast<int>(h + i));
      bool fixed = false;
      for (std::size_t j = 0; j < h; ++j) fixed = fixed || find(static_cast<int>(j)) == root;
      if (fixed) {
        shape.group[i] = -1;
      } else {
        auto [it, fresh] = freeIds.emplace(root, static_cast<int>(freeIds.size()));
        shape.group[i] = it->second;
      }
    }
    shape.groups = static_cast<int>(freeIds.size());
    // A free group is written with its first class at no comma; its offset is chosen later.
    for (int g = 0; g < shape.groups; ++g) {
      int base = INT_MIN;
      for (std::size_t i = 0; i < places.size(); ++i) {
        if (shape.group[i] != g) continue;
        if (base == INT_MIN) base = places[i].K;
        shape.places[i].K = static_cast<std::int16_t>(places[i].K - base);
      }
    }
    return shape;
  }

  const std::vector<Pos>& held_;
  const std::vector<PitchClassGroup>& classes_;
  std::vector<Pos> chosen_;
  int best_ = -1;
  std::vector<std::vector<Pos>> found_;
};

struct State {
  std::vector<Pos> places;  // per voice; meaningful where the voice sounds
  int anchorLevel = INT_MIN;
  Cost cost;
  int parent = -1;
};

int LowerMedianOf(std::vector<int>& values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>((values.size() - 1) / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

struct PlacesHash {
  std::size_t operator()(const std::vector<Pos>& places) const {
    std::uint64_t h = 1469598103934665603ULL;
    for (const Pos& p : places) {
      h = (h ^ ((static_cast<std::uint64_t>(static_cast<std::uint16_t>(p.F)) << 16) | static_cast<std::uint16_t>(p.K))) *
          1099511628211ULL;
    }
    return static_cast<std::size_t>(h);
  }
};
using Seen = std::unordered_map<std::vector<Pos>, std::size_t, PlacesHash>;

class Tuner {
 public:
  Tuner(const std::vector<std::vector<Cell>>& cells, int first, int last, JustDrift drift)
      : cells_(cells), first_(first), last_(last), drift_(drift), voices_(static_cast<int>(cells.size())) {
    for (int f = -7 * (MaxAccidentals + 1); f <= 7 * (MaxAccidentals + 1); ++f) {
      const int acc = AccidentalsOfFifths(f);
      if (acc >= -MaxAccidentals && acc <= MaxAccidentals) spellingsOfKey_[static_cast<std::size_t>(KeyClass(f))].push_back(f);
    }
  }

  // The places of the struck notes, column by column from `first`; none when `Fixe` cannot return.
  std::optional<std::vector<std::vector<Pos>>> Run(bool& bounded) {
    // Columns where nothing sounds at the end have nothing to tune, and the return that `Fixe` asks
    // is the last sounding column's.
    while (last_ > first_ && LowestVoice(last_) < 0) --last_;
    std::vector<std::vector<State>> columns;
    columns.reserve(static_cast<std::size_t>(last_ - first_ + 1));
    const std::vector<State> start{State{std::vector<Pos>(static_cast<std::size_t>(voices_)), INT_MIN, {}, -1}};
    for (int c = first_; c <= last_; ++c) {
      const std::vector<State>& previous = columns.empty() ? start : columns.back();
      std::vector<State> next = Step(c, previous, columns.empty() ? nullptr : &columns.back());
      if (next.size() > MaxStatesPerColumn) {
        bounded = true;
        std::nth_element(next.begin(), next.begin() + MaxStatesPerColumn, next.end(),
                         [](const State& a, const State& b) { return a.cost < b.cost; });
        next.resize(MaxStatesPerColumn);
      }
      columns.push_back(std::move(next));
    }
    bounded = bounded || bounded_;
    // The end: the cheapest state, which with `Fixe` must bring the anchor back.
    int bestIndex = -1;
    const auto& end = columns.back();
    for (std::size_t i = 0; i < end.size(); ++i) {
      if (drift_ == JustDrift::Fixe && !Returns(end[i])) continue;
      if (bestIndex < 0 || end[i].cost < end[static_cast<std::size_t>(bestIndex)].cost) bestIndex = static_cast<int>(i);
    }
    if (bestIndex < 0) return std::nullopt;
    std::vector<std::vector<Pos>> places(columns.size());
    for (int c = static_cast<int>(columns.size()) - 1; c >= 0; --c) {
      const State& s = columns[static_cast<std::size_t>(c)][static_cast<std::size_t>(bestIndex)];
      places[static_cast<std::size_t>(c)] = s.places;
      bestIndex = s.parent;
    }
    return places;
  }

 private:
  const Cell& At(int v, int c) const { return cells_[static_cast<std::size_t>(v)][static_cast<std::size_t>(c)]; }
  bool Struck(int v, int c) const { return At(v, c).kind == Kind::Note && At(v, c).sounding; }
  bool Held(int v, int c) const { return At(v, c).kind == Kind::Hold && At(v, c).sounding; }
  // A glide's target moves with its start, so that the glide keeps the interval it was written with
  // and still passes its rule.
  bool GlideTarget(int v, int c) const { return c > first_ && Struck(v, c) && At(v, c - 1).glide && At(v, c - 1).sounding; }
  // Notes whose place the path decides: held notes and glide targets.
  bool Bound(int v, int c) const { return Held(v, c) || GlideTarget(v, c); }

  // The lowest sounding voice of a column, or -1.
  int LowestVoice(int c) const {
    int lowest = -1;
    for (int v = 0; v < voices_; ++v) {
      if (!At(v, c).sounding) continue;
      if (lowest < 0 || At(v, c).height < At(lowest, c).height) lowest = v;
    }
    return lowest;
  }

  bool Returns(const State& s) const {
    if (anchorVoice_ < 0) return true;
    int c = last_;
    while (c > first_ && LowestVoice(c) < 0) --c;
    const int v = LowestVoice(c);
    if (v < 0) return true;
    const Pos p = s.places[static_cast<std::size_t>(v)];
    return p.F != anchorPlace_.F || p.K == anchorPlace_.K;
  }

  // Whether column c carries something on from the column before: a held note, a glide, or a key
  // struck again. Where nothing does, every path into it costs the same from there on, and the cheapest
  // alone is followed: the piece splits there.
  bool Continues(int c) const {
    if (c == first_) return true;
    for (int v = 0; v < voices_; ++v) {
      if (Bound(v, c)) return true;
      if (Struck(v, c) && At(v, c - 1).sounding) {
        if (At(v, c - 1).glide || KeyClass(At(v, c - 1).pos.F) == KeyClass(At(v, c).pos.F)) return true;
      }
    }
    return false;
  }

  // The first column that sounds gives the anchor, its lowest note, which keeps its pitch and name.
  void FindAnchor(int c) {
    if (anchorVoice_ >= 0 || LowestVoice(c) < 0) return;
    anchorColumn_ = c;
    anchorVoice_ = LowestVoice(c);
    anchorPlace_ = At(anchorVoice_, c).pos;
  }

  std::vector<PitchClassGroup> ClassesOf(int c) const {
    std::vector<PitchClassGroup> classes;
    for (int v = 0; v < voices_; ++v) {
      if (!Struck(v, c) || GlideTarget(v, c)) continue;
      const int f = At(v, c).pos.F;
      auto it = std::find_if(classes.begin(), classes.end(), [&](const auto& g) { return g.key == KeyClass(f); });
      if (it == classes.end()) {
        PitchClassGroup g;
        g.key = KeyClass(f);
        g.spellings.push_back(f);
        const bool anchor = c == anchorColumn_ && KeyClass(anchorPlace_.F) == g.key;
        for (const int s : spellingsOfKey_[static_cast<std::size_t>(g.key)]) {
          if (s != f && !anchor) g.spellings.push_back(s);
        }
        classes.push_back(std::move(g));
        it = classes.end() - 1;
      }
      it->voices.push_back(v);
      it->written.push_back(f);
    }
    return classes;
  }

  const Shapes& ShapesFor(const std::vector<Pos>& heldRelative, const std::vector<PitchClassGroup>& classes) {
    std::vector<int> key;
    key.push_back(static_cast<int>(heldRelative.size()));
    for (const Pos& p : heldRelative) key.insert(key.end(), {p.F, p.K});
    for (const auto& g : classes) {
      key.push_back(static_cast<int>(g.spellings.size()));
      key.insert(key.end(), g.spellings.begin(), g.spellings.end());
      key.push_back(static_cast<int>(g.written.size()));
      key.insert(key.end(), g.written.begin(), g.written.end());
    }
    auto it = memo_.find(key);
    if (it == memo_.end()) {
      Shapes shapes = ShapeSearch(heldRelative, classes).Run();
      bounded_ = bounded_ || shapes.bounded;
      it = memo_.emplace(std::move(key), std::move(shapes)).first;
    }
    return it->second;
  }

  std::vector<State> Step(int c, const std::vector<State>& previous, const std::vector<State>* previousColumn) {
    std::vector<int> from(previous.size());
    std::iota(from.begin(), from.end(), 0);
    if (!Continues(c) && !previous.empty()) {
      from = {static_cast<int>(std::min_element(previous.begin(), previous.end(),
                                                [](const State& a, const State& b) { return a.cost < b.cost; }) -
                               previous.begin())};
    }
    FindAnchor(c);
    const std::vector<PitchClassGroup> classes = ClassesOf(c);
    // What the next column can tell of this one's places: the notes it holds, those a glide starts
    // from, and those it strikes again on the same key. States that agree on these have the same
    // future, and only the cheapest of them is kept: a free group that nothing carries on leaves
    // one state, whatever its offset.
    // At the end, only the lowest note counts, for a `Fixe` return.
    carried_.assign(static_cast<std::size_t>(voices_), 0);
    const int lowest = LowestVoice(c);
    for (int v = 0; v < voices_; ++v) {
      if (!At(v, c).sounding) continue;
      carried_[static_cast<std::size_t>(v)] =
          c == last_ ? drift_ == JustDrift::Fixe && v == lowest
                     : Bound(v, c + 1) || (Struck(v, c + 1) && KeyClass(At(v, c).pos.F) == KeyClass(At(v, c + 1).pos.F));
    }
    std::vector<State> next;
    Seen seen;
    for (const int p : from) {
      const State& before = previous[static_cast<std::size_t>(p)];
      Extend(c, before, previousColumn ? p : -1, classes, next, seen);
    }
    return next;
  }

  Pos BeforeRange(int v, int c) const { return At(v, c).pos; }

  void Extend(int c, const State& before, int parent, const std::vector<PitchClassGroup>& classes,
              std::vector<State>& next, Seen& seen) {
    // The held notes keep the places the path gave them; at the first column, those written.
    std::vector<Pos> places(static_cast<std::size_t>(voices_));
    std::vector<Pos> held;
    for (int v = 0; v < voices_; ++v) {
      if (!Bound(v, c)) continue;
      Pos p = (c == first_ || !At(v, c - 1).sounding) ? BeforeRange(v, c) : before.places[static_cast<std::size_t>(v)];
      if (GlideTarget(v, c)) {
        p.F = static_cast<std::int16_t>(p.F + At(v, c).pos.F - At(v, c - 1).pos.F);
        p.K = static_cast<std::int16_t>(p.K + At(v, c).pos.K - At(v, c - 1).pos.K);
      }
      places[static_cast<std::size_t>(v)] = p;
      held.push_back(p);
    }
    const int heldBase = held.empty() ? 0 : held.front().K;
    std::vector<Pos> heldRelative = held;
    for (Pos& h : heldRelative) h.K = static_cast<std::int16_t>(h.K - heldBase);
    const Shapes& shapes = ShapesFor(heldRelative, classes);

    int anchorLevel = before.anchorLevel;
    const bool anchoring = anchorVoice_ < 0 || anchorColumn_ == c;
    int anchorClass = -1;
    if (anchorColumn_ == c) {
      for (std::size_t i = 0; i < classes.size(); ++i) {
        for (const int v : classes[i].voices) anchorClass = v == anchorVoice_ ? static_cast<int>(i) : anchorClass;
      }
    }

    if (shapes.list.empty()) {
      // Nothing struck: the column holds or rests.
      AddState(c, places, before, parent, anchoring ? INT_MIN : anchorLevel, 0, next, seen);
      return;
    }
    for (const Shape& shape : shapes.list) {
      if (anchorClass >= 0 && shape.places[static_cast<std::size_t>(anchorClass)].F != anchorPlace_.F) continue;
      std::vector<std::vector<int>> offsets(static_cast<std::size_t>(shape.groups));
      for (int g = 0; g < shape.groups; ++g) offsets[static_cast<std::size_t>(g)] = Offsets(c, before, classes, shape, g, anchorClass);
      if (shape.groups > static_cast<int>(MaxFreeGroups)) {
        bounded_ = true;
        for (std::size_t g = MaxFreeGroups; g < offsets.size(); ++g) offsets[g].resize(1);
      }
      std::vector<std::size_t> pick(offsets.size(), 0);
      while (true) {
        for (std::size_t i = 0; i < classes.size(); ++i) {
          Pos p = shape.places[i];
          const int g = shape.group[i];
          p.K = static_cast<std::int16_t>(p.K + (g < 0 ? heldBase : offsets[static_cast<std::size_t>(g)][pick[static_cast<std::size_t>(g)]]));
          for (const int v : classes[i].voices) places[static_cast<std::size_t>(v)] = p;
        }
        // Notes held into the first column may already decide the anchor's commas.
        if (anchorClass < 0 || shape.group[static_cast<std::size_t>(anchorClass)] < 0 ||
            places[static_cast<std::size_t>(anchorVoice_)] == anchorPlace_) {
          AddState(c, places, before, parent, anchoring ? INT_MIN : anchorLevel, shape.respellings, next, seen);
        }
        std::size_t g = 0;
        while (g < pick.size() && ++pick[g] == offsets[g].size()) pick[g++] = 0;
        if (g == pick.size()) break;
      }
    }
  }

  // The comma offsets tried for a free group: every whole number of commas in a window around the
  // offsets where its own costs are least. Why the best offset x lies there:
  //  - a free group is pure with nothing outside it, and moving it by whole commas changes no pure
  //    pair (a pair gained would contradict the column's maximum), so only the later criteria see x,
  //    each through a difference: a common tone struck again, (x + r - p)^2 toward the note before
  //    (p, a constant of the path) or (y + r' - x - r)^2 toward the next column's offset y; the
  //    level, |median - anchor|, whose median moves by at most a comma when x does, so that it falls
  //    then rises as x grows; the commas written, |x + r|. Each falls then rises along x, and they
  //    are compared in that order, so the column's own best offsets form a run of whole numbers;
  //  - when the group strikes a common tone, the first cost that tells offsets apart is the sum of
  //    squares toward the notes before, strictly convex, least between its targets p - r;
  //  - when it strikes none, common tones cannot tell offsets apart, and the level then the commas
  //    decide: least between the offsets that put a note of the group at the anchor's commas, a - r,
  //    and at none, -r;
  //  - the next column meets x only through differences: a free group there follows x at no cost of
  //    its own, so the later columns pull x off these targets only where they also meet a constant,
  //    a `Fixe` return spread a comma a step (two moves of one comma cost less than one of two), a
  //    chord tied to notes held from before, a stretch whose common tones carry its level away and
  //    that starts off the level to balance it. Two commas either side take what these pulls asked
  //    in an exhaustive search over thousands of small progressions (the tests compare a few hundred
  //    of them); it is not proved for every piece.
  // Where the window is wider than `MaxOffsetsPerGroup` (common tones far apart after a long drift
  // under a held pedal) only the targets and their neighbours are tried, and the search says so.
  std::vector<int> Offsets(int c, const State& before, const std::vector<PitchClassGroup>& classes, const Shape& shape,
                           int g, int anchorClass) {
    if (anchorClass >= 0 && shape.group[static_cast<std::size_t>(anchorClass)] == g) {
      return {anchorPlace_.K - shape.places[static_cast<std::size_t>(anchorClass)].K};
    }
    std::vector<int> targets;
    for (std::size_t i = 0; i < classes.size(); ++i) {
      if (shape.group[i] != g) continue;
      for (const int v : classes[i].voices) {
        if (c == first_ || !At(v, c - 1).sounding) continue;
        const Pos prev = before.places[static_cast<std::size_t>(v)];
        if (prev.F == shape.places[i].F) targets.push_back(prev.K - shape.places[i].K);
      }
    }
    if (targets.empty()) {
      for (std::size_t i = 0; i < classes.size(); ++i) {
        if (shape.group[i] != g) continue;
        targets.push_back(-shape.places[i].K);
        targets.push_back(anchorPlace_.K - shape.places[i].K);
      }
    }
    const auto [lo, hi] = std::minmax_element(targets.begin(), targets.end());
    std::vector<int> out;
    if (*hi - *lo + 1 + 2 * OffsetReach <= static_cast<int>(MaxOffsetsPerGroup)) {
      for (int t = *lo - OffsetReach; t <= *hi + OffsetReach; ++t) out.push_back(t);
      return out;
    }
    bounded_ = true;
    for (const int target : targets) {
      for (int t = target - OffsetReach; t <= target + OffsetReach; ++t) {
        if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
      }
    }
    return out;
  }

  void AddState(int c, const std::vector<Pos>& places, const State& before, int parent, int anchorLevel, int respellings,
                std::vector<State>& next, Seen& seen) {
    kept_.assign(static_cast<std::size_t>(voices_), Pos{});
    levels_.clear();
    Cost step;
    step.respellings = respellings;
    for (int v = 0; v < voices_; ++v) {
      if (!At(v, c).sounding) continue;
      const Pos p = places[static_cast<std::size_t>(v)];
      kept_[static_cast<std::size_t>(v)] = p;
      levels_.push_back(p.K);
      if (!Struck(v, c)) continue;
      step.commas += std::abs(p.K);
      if (c == first_ || !At(v, c - 1).sounding) continue;
      const Pos prev = before.places[static_cast<std::size_t>(v)];
      if (prev.F == p.F) step.commonTones += static_cast<long long>(p.K - prev.K) * (p.K - prev.K);
      if (At(v, c - 1).glide && GlidePasses(At(v, c - 1).pos, At(v, c).pos) && !GlidePasses(prev, p)) ++step.glides;
    }
    // The level is measured from the anchor's own commas: the first bass keeps its pitch.
    if (anchorLevel == INT_MIN && !levels_.empty()) anchorLevel = anchorPlace_.K;
    if (anchorLevel != INT_MIN) step.level = std::abs(LowerMedianOf(levels_) - anchorLevel);
    const Cost cost = before.cost + step;
    // Every state of a column has the same anchor level (none before the anchor, its commas after):
    // the places that the next column can tell apart are the whole key.
    key_ = kept_;
    for (std::size_t v = 0; v < key_.size(); ++v) {
      if (!carried_[v]) key_[v] = Pos{};
    }
    const auto it = seen.find(key_);
    if (it == seen.end()) {
      seen.emplace(key_, next.size());
      next.push_back(State{kept_, anchorLevel, cost, parent});
    } else if (cost < next[it->second].cost) {
      next[it->second] = State{kept_, anchorLevel, cost, parent};
    }
  }


  const std::vector<std::vector<Cell>>& cells_;
  int first_;
  int last_;
  JustDrift drift_;
  int voices_;
  int anchorVoice_ = -1;
  int anchorColumn_ = -1;
  Pos anchorPlace_;
  bool bounded_ = false;
  std::map<std::vector<int>, Shapes> memo_;
  // Scratch of `AddState`, kept between calls so that a candidate costs no allocation.
  std::vector<Pos> kept_;
  std::vector<Pos> key_;
  std::vector<int> levels_;
  // Per voice, whether the next column can tell its place in this one (see `Step`).
  std::vector<char> carried_;
  // The spellings of each key with at most MaxAccidentals sharps or flats.
  std::array<std::vector<int>, 12> spellingsOfKey_;
};

std::string NoteText(const WrittenNote& note, bool withDigit, bool digitFirst, bool glide) {
  std::string text;
  if (withDigit && digitFirst) text += static_cast<char>('0' + note.Octave);
  text += note.Letter;
  text.append(static_cast<std::size_t>(std::max(note.Accidentals, 0)), '#');
  text.append(static_cast<std::size_t>(std::max(-note.Accidentals, 0)), 'b');
  if (withDigit && !digitFirst) text += static_cast<char>('0' + note.Octave);
  if (note.Commas > 0) text += '+';
  if (note.Commas != 0) text += std::to_string(note.Commas);
  if (glide) text += '~';
  return text;
}

// The note a place spells, in the octave that keeps the note where it sounded.
std::optional<WrittenNote> Respelled(const Cell& cell, Pos p) {
  WrittenNote note;
  note.Letter = LetterOfFifths(p.F);
  note.Accidentals = AccidentalsOfFifths(p.F);
  note.Commas = p.K;
  note.Octave = cell.note.Octave;
  note.Octave += std::llround(static_cast<double>(cell.height - note.Pitch().Octaves()));
  if (note.Octave < 0 || note.Octave > 9) return std::nullopt;
  return note;
}

// Writes the chosen places into a voice's texts; a cell that relied on the octave it inherited gets
// its digit where the octave before it changed.
void WriteVoice(const std::vector<Cell>& cells, const std::vector<std::optional<Pos>>& chosen, std::vector<std::string>& texts) {
  int inherited = 3;
  for (std::size_t c = 0; c < cells.size(); ++c) {
    const Cell& cell = cells[c];
    int octave = inherited;
    if (cell.kind == Kind::Note) {
      std::optional<WrittenNote> target;
      if (chosen[c]) target = Respelled(cell, *chosen[c]);
      const bool same = !target || (target->Letter == cell.note.Letter && target->Accidentals == cell.note.Accidentals &&
                                    target->Commas == cell.note.Commas && target->Octave == cell.note.Octave);
      if (same) {
        octave = static_cast<int>(cell.note.Octave);
        if (!cell.digit && inherited != octave) texts[c] = std::string(1, static_cast<char>('0' + octave)) + texts[c];
      } else {
        octave = static_cast<int>(target->Octave);
        texts[c] = NoteText(*target, cell.digit || inherited != octave, cell.digitFirst || !cell.digit, cell.glide);
      }
    } else if (cell.kind == Kind::Faulty) {
      octave = cell.digit ? cell.octave : inherited;
    }
    inherited = octave;
  }
}

}  // namespace

PurityCount CountPurity(const std::vector<std::vector<std::string>>& voices, int first, int last) {
  std::vector<std::vector<Cell>> cells;
  std::size_t columns = 0;
  for (const auto& v : voices) {
    cells.push_back(ReadVoice(v));
    columns = std::max(columns, v.size());
  }
  PurityCount count;
  const int end = last < 0 ? static_cast<int>(columns) - 1 : std::min(last, static_cast<int>(columns) - 1);
  for (int c = std::max(first, 0); c <= end; ++c) {
    std::vector<Pos> sounding;
    for (const auto& v : cells) {
      if (static_cast<std::size_t>(c) < v.size() && v[static_cast<std::size_t>(c)].sounding) sounding.push_back(v[static_cast<std::size_t>(c)].pos);
    }
    for (std::size_t a = 0; a < sounding.size(); ++a) {
      for (std::size_t b = a + 1; b < sounding.size(); ++b) {
        if (!ConsonantKeys(sounding[a].F, sounding[b].F)) continue;
        ++count.Consonant;
        count.Pure += Pure(sounding[a], sounding[b]);
      }
    }
  }
  return count;
}

JustOutcome TuneJust(const std::vector<std::vector<std::string>>& voices, const JustRequest& request) {
  JustOutcome outcome;
  outcome.Voices = voices;
  std::size_t columns = 0;
  for (const auto& v : voices) columns = std::max(columns, v.size());
  for (auto& v : outcome.Voices) v.resize(columns);
  const int first = std::max(request.FirstColumn, 0);
  const int last = request.LastColumn < 0 ? static_cast<int>(columns) - 1 : std::min(request.LastColumn, static_cast<int>(columns) - 1);
  if (voices.empty() || first > last) return outcome;

  std::vector<std::vector<Cell>> cells;
  for (const auto& v : outcome.Voices) cells.push_back(ReadVoice(v));

  bool bounded = false;
  auto places = Tuner(cells, first, last, request.Drift).Run(bounded);
  if (!places) {
    outcome.ReturnImpossible = true;
    places = Tuner(cells, first, last, JustDrift::Libre).Run(bounded);
  }
  outcome.Bounded = bounded;
  if (places) {
    for (std::size_t v = 0; v < cells.size(); ++v) {
      std::vector<std::optional<Pos>> chosen(columns);
      for (int c = first; c <= last; ++c) {
        if (cells[v][static_cast<std::size_t>(c)].kind == Kind::Note && cells[v][static_cast<std::size_t>(c)].sounding) {
          chosen[static_cast<std::size_t>(c)] = (*places)[static_cast<std::size_t>(c - first)][v];
        }
      }
      WriteVoice(cells[v], chosen, outcome.Voices[v]);
    }
  }
  for (std::size_t v = 0; v < voices.size(); ++v) {
    for (std::size_t c = 0; c < columns; ++c) {
      const std::string before = c < voices[v].size() ? voices[v][c] : std::string();
      outcome.ChangedCells += outcome.Voices[v][c] != before;
    }
  }
  const PurityCount purity = CountPurity(outcome.Voices, first, last);
  outcome.PurePairs = purity.Pure;
  outcome.ConsonantPairs = purity.Consonant;
  return outcome;
}

}  // namespace sonavel
