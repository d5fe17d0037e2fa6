#include "tabfile/chaine_source.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tabfile/find_from.h"
#include "tabfile/tablature_file.h"
#include "tabfile/tempo.h"

namespace sonavel {
namespace {

constexpr std::string_view TempoTag = "<DT>Tempo<DD>";
constexpr std::string_view InstrumentTag = "<DT>Instrument<DD>";

}  // namespace

TChaineSource::TChaineSource(std::string text) : text_(std::move(text)) {
  view_ = std::string_view(text_).substr(
      0, std::min<std::size_t>(text_.size(), std::numeric_limits<std::int32_t>::max()));
}

[[gnu::always_inline]] inline std::int32_t TChaineSource::Find(std::string_view pattern, std::int32_t start,
                                                              std::int32_t end) const {
  return FindIn(view_, pattern, start, end);
}

bool TChaineSource::ReadNumberAt(std::int32_t at, std::int64_t& value) const {
  constexpr std::int64_t Saturated = std::numeric_limits<std::int32_t>::max();
  std::size_t i = static_cast<std::size_t>(at);
  value = 0;
  bool any = false;
  while (i < view_.size() && view_[i] >= '0' && view_[i] <= '9') {
    value = std::min(value * 10 + (view_[i] - '0'), Saturated);
    any = true;
    ++i;
  }
  return any;
}

std::string_view TChaineSource::Between(std::int32_t open, std::int32_t close) const {
  if (open < 0 || close < 0 || close <= open + 1) return {};
  return view_.substr(static_cast<std::size_t>(open) + 1, static_cast<std::size_t>(close - open - 1));
}

void TChaineSource::ShowProgress(const ReadProgress& progress, std::int32_t position) {
  if (position < nextProgressAt_) return;  // the bar would not move: spares a repaint per cell
  const int width = static_cast<int>(std::lround(ratio_ * position));
  // The bar moves again at about the first position whose rounded width is larger (one early, for
  // the rounding of the division; an early look only costs one more rounding).
  nextProgressAt_ = ratio_ > 0 ? std::max<std::int64_t>(position + 1, static_cast<std::int64_t>(
                                                                         std::ceil((width + 0.5) / ratio_)) - 1)
                               : std::numeric_limits<std::int64_t>::max();
  if (width == lastWidth_) return;
  lastWidth_ = width;
  progress.SetWidth(width);
}

TablatureRead TChaineSource::ReadTablature(const ReadProgress& given) {
  // Without a listener the bar is not followed at all.
  const ReadProgress progress = given.SetWidth ? given : ReadProgress{0, [](int) {}};
  const auto length = static_cast<std::int32_t>(view_.size());
  lastWidth_ = 1;
  nextProgressAt_ = 0;
  progress.SetWidth(1);
  // An empty text shows no progress rather than dividing by zero.
  ratio_ = length > 0 ? static_cast<double>(progress.GaugeWidth) / length : 0.0;

  TablatureRead read;
  Tablature& tablature = read.Value;
  std::int64_t number = 0;
  const std::int32_t tempoTag = Find(TempoTag, 0, length);
  if (tempoTag >= 0 && ReadNumberAt(tempoTag + static_cast<std::int32_t>(TempoTag.size()), number)) {
    tablature.TempoPosition = ClampTempoPosition(number);
  }
  const std::int32_t instrumentTag = Find(InstrumentTag, 0, length);
  if (instrumentTag >= 0 &&
      ReadNumberAt(instrumentTag + static_cast<std::int32_t>(InstrumentTag.size()), number)) {
    tablature.Instrument = ClampInstrument(number);
  }

  TableStart = Find("<Table", 0, length);
  TableEnd = Find("</Table", TableStart, length);
  read.SignatureFound = Find(SignatureWord, 0, TableStart) >= 0;

  CaptionStart = Find("<Caption", TableStart, TableEnd);
  if (CaptionStart < 0) {
    CaptionEnd = TableStart;
    tablature.MeasureText = UnknownMeasureText;
  } else {
    CaptionEnd = Find("</Caption", CaptionStart, TableEnd);
    // The caption runs from the first '>' of its tag; without a closing tag it is empty.
    tablature.MeasureText = std::string(Between(Find(">", CaptionStart, CaptionEnd), CaptionEnd));
  }

  // Header row: one column per "<Th" cell.
  HeaderRowStart = Find("TR", CaptionEnd, TableEnd);
  HeaderRowEnd = Find("/TR", HeaderRowStart, TableEnd);
  std::vector<std::string> durations;
  std::int32_t p = HeaderRowStart + 1;
  for (;;) {
    std::int32_t e = Find("<Th", p, HeaderRowEnd);
    if (e < 0) break;
    e = Find(">", e, HeaderRowEnd);
    // A cell tag that never closes ends the header. (Searching on from the start of the text, as
    // the position -1 + 1 would, finds the same cell again and again without end.)
    if (e < 0) break;
    ShowProgress(progress, e);
    if (durations.size() == MaxReadCells) throw TabFileError(TooLargeMessage);
    p = Find("</Th", e + 1, HeaderRowEnd + 1);
    durations.emplace_back(Between(e, p));
  }
  const auto columns = std::max<std::size_t>(durations.size(), 1);
  durations.resize(columns);

  // Voice rows: every "<TR" after the header row is one voice. A first pass over the row tags alone
  // counts them, so that the rows are sized once; it also keeps a few kilobytes of empty rows from
  // asking for gigabytes of cells.
  const std::int32_t firstRow = Find("<TR", HeaderRowEnd, TableEnd);
  std::size_t voices = 0;
  for (std::int32_t r = firstRow;;) {
    const std::int32_t f = Find("<TR", r, TableEnd);
    if (f < 0) break;
    r = Find("</TR", f, TableEnd);
    ++voices;
  }
  if ((voices + 1) * columns > MaxReadCells) throw TabFileError(TooLargeMessage);

  tablature.Rows.assign(voices + 1, std::vector<std::string>(columns));
  tablature.Rows[0] = std::move(durations);
  std::size_t row = 0;
  for (std::int32_t r = firstRow;;) {
    std::int32_t f = Find("<TR", r, TableEnd);
    if (f < 0) break;
    r = Find("</TR", f, TableEnd);
    ++row;
    for (std::size_t c = 0;; ++c) {
      std::int32_t g = Find("<TD", f, r);
      g = Find(">", g, r);
      if (g < 0) break;
      f = Find("</TD", g, r);
      ShowProgress(progress, g);
      // Cells beyond the header's count are dropped; the next row's search starts after this row.
      if (c == columns) break;
      tablature.Rows[row][c] = Between(g, f);
    }
  }
  return read;
}

}  // namespace sonavel
