#include "midi/imported_pitch.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "files/message.h"
#include "midi/channel_pitch.h"
#include "notation/pitch_spelling.h"

namespace sonavel {
namespace {

constexpr std::array<const char*, 12> SharpNames = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr int LowestWritableKey = 24;  // C0
constexpr int GlideSteps = 8;

double KeyCents(int key) { return (key - 69) * 100.0; }

std::string Written(const Spelling& s, int& lastOctave, ReducedPitch& written) {
  written = ReducePitch(s.Cents());
  std::string text = s.Text(s.Octave != lastOctave);
  lastOctave = s.Octave;
  return text;
}

struct Bend {
  std::int32_t Time;
  double Cents;
  double Tolerance;
};

// The glides inside one held note: the bends strictly between its start and its end. The notes of a
// channel come in time order, so `cursor` (the first bend after the last note's start) only moves on.
void ScanHeldNote(const std::vector<Bend>& bends, std::size_t& cursor, std::uint8_t channel, int key, std::int32_t on,
                  std::int32_t end, std::vector<GlideTarget>& out) {
  while (cursor < bends.size() && bends[cursor].Time <= on) ++cursor;
  const auto first = bends.begin() + static_cast<std::ptrdiff_t>(cursor);
  if (first == bends.end() || first->Time > end) return;
  double before = first == bends.begin() ? 0.0 : std::prev(first)->Cents;
  // The glide's last step may come at the very tick the note ends (a glide as long as its column):
  // the first bend of that tick can close a run, never start one.
  auto last = first;
  while (last != bends.end() && last->Time < end) ++last;
  const auto atEnd = last != bends.end() && last->Time == end ? last + 1 : last;
  for (auto run = first; run < last;) {
    auto stop = run + 1;
    if (stop != atEnd && stop->Time > run->Time) {
      const std::int64_t gap = stop->Time - run->Time;
      while (stop + 1 != atEnd && std::abs((stop + 1)->Time - stop->Time - gap) <= 1) ++stop;
      ++stop;
    }
    // A run of whole glides does not take the next note's bend, even at the glide's own interval.
    if (stop == atEnd && atEnd != last && stop - run > GlideSteps && (stop - run - 1) % GlideSteps == 0) --stop;
    const auto length = stop - run;
    if (length >= 2) {
      const auto chunk = length % GlideSteps == 0 ? GlideSteps : length;
      for (auto c = run; c != stop; c += chunk) {
        const auto& a = *c;
        const auto& z = *(c + chunk - 1);
        const double gap = static_cast<double>(z.Time - a.Time) / static_cast<double>(chunk - 1);
        const auto start = static_cast<std::int32_t>(std::llround(a.Time - gap));
        const double target = KeyCents(key) + z.Cents;
        if (std::abs(z.Cents - before) > SpellingTolerance && start > on) {
          out.push_back({start, channel, static_cast<std::uint8_t>(key), target, z.Tolerance});
        }
        before = z.Cents;
      }
    } else {
      before = run->Cents;
    }
    run = stop;
  }
}

}  // namespace

std::string UnmatchedBendsMessage(const ImportPitchReport& report) {
  if (report.UnmatchedBends <= 0) return {};
  char cents[32];
  const auto end = std::to_chars(cents, cents + sizeof cents, report.LargestDifference, std::chars_format::fixed, 2).ptr;
  return Text({MessageId::ImportUnspelled, {std::to_string(report.UnmatchedBends), std::string(cents, end)}});
}

std::string NoteCellText(int key, std::optional<BentPitch> bent, int& lastOctave, ImportPitchReport& report,
                         ReducedPitch& written) {
  const double cents = KeyCents(key) + (bent ? bent->Cents : 0.0);
  if (bent) {
    if (const auto s = MatchSpelling(cents, bent->Tolerance)) return Written(*s, lastOctave, written);
  }
  if (key < LowestWritableKey) return Written(SpellingBelowC0(cents), lastOctave, written);
  const int octave = key / 12 - 2;
  char text[8] = {};
  char* p = text;
  if (octave != lastOctave) p = std::to_chars(p, text + 4, octave).ptr;
  lastOctave = octave;
  const char* name = SharpNames[static_cast<std::size_t>(key % 12)];
  Spelling s;
  s.Letter = name[0];
  s.Accidentals = name[1] == '#' ? 1 : 0;
  s.Octave = octave;
  written = ReducePitch(s.Cents());
  if (bent) {
    ++report.UnmatchedBends;
    report.LargestDifference = std::max(report.LargestDifference, std::abs(cents - s.Cents()));
  }
  return std::string(text, p) + name;
}

std::vector<GlideTarget> FindGlides(const TListeNote& notes, const std::vector<TEvtControl>& controls) {
  std::vector<GlideTarget> out;
  std::array<std::vector<Bend>, 16> bends;
  ChannelPitch pitch(controls);
  for (const TEvtControl& c : controls) {
    pitch.TakeNext();
    if (c.IsBend()) {
      bends[static_cast<std::size_t>(c.Channel - 1)].push_back(
          {c.Time, pitch.BendCents(c.Channel), pitch.HalfStepCents(c.Channel) + ArithmeticTolerance});
    }
  }
  // The held notes as the import follows them: a note-on replaces the voice's note, and only the
  // end of that note ends it.
  std::array<int, 16> key;
  std::array<std::int32_t, 16> on{};
  std::array<std::size_t, 16> cursor{};
  key.fill(-1);
  for (std::size_t n = 0; n < notes.Count(); ++n) {
    const TEvtNote& e = notes.Item(n);
    if (!e.IsNote) continue;
    const auto ch = static_cast<std::size_t>(e.Channel - 1);
    if (!bends[ch].empty() && key[ch] >= 0 && (e.IsOn || e.Key == key[ch])) {
      ScanHeldNote(bends[ch], cursor[ch], e.Channel, key[ch], on[ch], e.Time, out);
    }
    if (e.IsOn) {
      key[ch] = e.Key;
      on[ch] = e.Time;
    } else if (e.Key == key[ch]) {
      key[ch] = -1;
    }
  }
  for (std::size_t ch = 0; ch < 16; ++ch) {
    if (key[ch] >= 0 && !bends[ch].empty()) {
      ScanHeldNote(bends[ch], cursor[ch], static_cast<std::uint8_t>(ch + 1), key[ch], on[ch],
                   std::numeric_limits<std::int32_t>::max(), out);
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const GlideTarget& a, const GlideTarget& b) { return a.Time < b.Time; });
  return out;
}

std::optional<std::string> GlideTargetText(const GlideTarget& glide, int& lastOctave, ReducedPitch& written) {
  const auto s = MatchSpelling(glide.Cents, glide.Tolerance);
  if (!s) return std::nullopt;
  const ReducedPitch target = ReducePitch(s->Cents());
  if (target.PitchClass != written.PitchClass || std::abs(target.Deviation - written.Deviation) < 1e-9) {
    return std::nullopt;
  }
  return Written(*s, lastOctave, written);
}

}  // namespace sonavel
