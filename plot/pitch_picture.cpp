#include "plot/pitch_picture.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "notation/duration.h"
#include "notation/exact_pitch.h"
#include "notation/tuning.h"

namespace sonavel {
namespace {

std::vector<double> ColumnStarts(const TabGrid& grid) {
  std::vector<double> starts{0.0};
  starts.reserve(static_cast<std::size_t>(grid.ColCount()) + 1);
  for (int col = 0; col < grid.ColCount(); ++col) {
    const double beats = FractionBeats(ParseDuration(grid.Cell(col, 0)));
    starts.push_back(starts.back() + (std::isfinite(beats) && beats > 0.0 ? beats : 0.0));
  }
  return starts;
}

// The marks of one voice, appended to `marks`.
class VoiceMarks {
 public:
  VoiceMarks(const TabGrid& grid, int voice, bool pythagorean, bool muted) : voice_(voice), muted_(muted) {
    const int cols = grid.ColCount();
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(cols));
    for (int col = 0; col < cols; ++col) texts.push_back(grid.Cell(col, voice));
    exact_ = VoicePitches(texts, pythagorean);
    cells_.reserve(static_cast<std::size_t>(cols));
    sounds_.reserve(static_cast<std::size_t>(cols));
    for (int col = 0; col < cols; ++col) {
      TCellule* prev = col > 0 ? &cells_.back() : nullptr;
      TCellule& cell = cells_.emplace_back(prev, voice, col);
      const bool ok = cell.Parse(texts[col], prev, pythagorean);
      // A hold sounds only what the note it continues sounds.
      sounds_.push_back(ok && !cell.IsSilence && IsPlayableKey(cell.Key()) && (!cell.IsHold || sounds_.back()));
    }
  }

  void AppendTo(std::vector<PitchMark>& marks) {
    marks_ = &marks;
    const int cols = static_cast<int>(cells_.size());
    for (int col = 0; col < cols; ++col) {
      if (!sounds_[col]) {
        Close(col);
        continue;
      }
      const TCellule& cell = cells_[col];
      if (!(cell.IsHold && open_)) {
        Close(col);
        open_ = Open(col);
      }
      // The glide the parser accepted, toward a target that sounds.
      if (cell.GlissStart && col + 1 < cols && cells_[col + 1].GlissTarget && sounds_[col + 1]) {
        Close(col);
        PitchMark glide = Open(col);
        glide.EndColumn = col + 1;
        glide.EndCents = CentsAboveC0(cells_[col + 1]);
        glide.Glide = true;
        marks.push_back(glide);
      }
    }
    Close(cols);
  }

 private:
  PitchMark Open(int col) const {
    PitchMark mark;
    mark.Voice = voice_;
    mark.Column = col;
    mark.EndColumn = col + 1;
    mark.Cents = mark.EndCents = CentsAboveC0(cells_[col]);
    mark.Muted = muted_;
    if (exact_[col]) {
      mark.Pitch = *exact_[col];
      mark.Point = LatticePosition(mark.Pitch);
    }
    return mark;
  }

  void Close(int endColumn) {
    if (open_ && endColumn > open_->Column) {
      open_->EndColumn = endColumn;
      marks_->push_back(*open_);
    }
    open_.reset();
  }

  int voice_;
  bool muted_;
  std::vector<std::optional<ExactPitch>> exact_;
  std::vector<TCellule> cells_;
  std::vector<bool> sounds_;
  std::optional<PitchMark> open_;
  std::vector<PitchMark>* marks_ = nullptr;
};

}  // namespace

double CentsAboveC0(const TCellule& cell) {
  return static_cast<double>(cell.Key() - 24) * 100.0 + cell.Deviation;
}

PitchPicture BuildPitchPicture(const TabGrid& grid, const PitchOptions& options) {
  PitchPicture picture;
  picture.Columns = grid.ColCount();
  picture.Voices = std::max(grid.RowCount() - 1, 0);
  picture.ColumnStarts = ColumnStarts(grid);
  for (int voice = 1; voice <= picture.Voices; ++voice) {
    const bool muted = voice > MaxVoices || options.Mute[voice];
    picture.MutedVoices.push_back(muted);
    VoiceMarks(grid, voice, options.Pythagorean, muted).AppendTo(picture.Marks);
    picture.VoiceStarts.push_back(picture.Marks.size());
  }
  bool first = true;
  for (const PitchMark& mark : picture.Marks) {
    const auto [low, high] = std::minmax(mark.Cents, mark.EndCents);
    picture.LowestCents = first ? low : std::min(picture.LowestCents, low);
    picture.HighestCents = first ? high : std::max(picture.HighestCents, high);
    first = false;
  }
  return picture;
}

std::size_t FirstMarkFrom(const PitchPicture& picture, int voice, int column) {
  const auto begin = picture.Marks.begin() + static_cast<std::ptrdiff_t>(picture.VoiceStarts[voice - 1]);
  const auto end = picture.Marks.begin() + static_cast<std::ptrdiff_t>(picture.VoiceStarts[voice]);
  // A voice's marks are in column order and do not overlap, so their ends are in order too.
  const auto it = std::partition_point(begin, end, [column](const PitchMark& m) { return m.EndColumn <= column; });
  return static_cast<std::size_t>(it - picture.Marks.begin());
}

namespace {
std::vector<LatticePoint> SortedUnique(std::vector<LatticePoint> points) {
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}
}  // namespace

std::vector<LatticePoint> SoundingPoints(const PitchPicture& picture, int column) {
  std::vector<LatticePoint> points;
  for (int voice = 1; voice <= picture.Voices; ++voice) {
    const std::size_t i = FirstMarkFrom(picture, voice, column);
    if (i == picture.VoiceStarts[voice]) continue;
    const PitchMark& mark = picture.Marks[i];
    if (mark.Column <= column && !mark.Muted) points.push_back(mark.Point);
  }
  return SortedUnique(std::move(points));
}

std::vector<LatticePoint> AllPoints(const PitchPicture& picture) {
  std::vector<LatticePoint> points;
  points.reserve(picture.Marks.size());
  for (const PitchMark& mark : picture.Marks) points.push_back(mark.Point);
  return SortedUnique(std::move(points));
}

}  // namespace sonavel
