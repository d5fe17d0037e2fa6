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

Message LongVoiceRowMessage(std::size_t voice, std::size_t cells, std::size_t columns) {
  return {MessageId::VoiceRowTooLong, {std::to_string(voice), std::to_string(cells), std::to_string(columns)}};
}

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
  ReadSettings(read.Value);
  TableStart = Find("<Table", 0, length);
  TableEnd = Find("</Table", TableStart, length);
  read.SignatureFound = Find(SignatureWord, 0, TableStart) >= 0;
  const bool own = TableStart >= 0 && Find(OwnSignatureLine, 0, TableStart) >= 0;
  if (own && TableEnd < 0) throw TabFileError(CutTablatureMessage);
  read.Value.MeasureText = ReadCaption();

  std::vector<std::string> durations = ReadDurations(progress);
  const auto columns = durations.size();
  const std::vector<RowSpan> rows = FindVoiceRows();
  if ((rows.size() + 1) * columns > MaxReadCells) throw TabFileError(TooLargeMessage);

  auto& texts = read.Value.Rows;
  texts.clear();
  texts.reserve(rows.size() + 1);
  texts.push_back(std::move(durations));
  for (const RowSpan& row : rows) texts.push_back(ReadVoiceRow(row, texts.size(), columns, own, progress));
  return read;
}

void TChaineSource::ReadSettings(Tablature& tablature) const {
  const auto length = static_cast<std::int32_t>(view_.size());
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
}

std::string TChaineSource::ReadCaption() {
  CaptionStart = Find("<Caption", TableStart, TableEnd);
  if (CaptionStart < 0) {
    CaptionEnd = TableStart;
    return UnknownMeasureText;
  }
  CaptionEnd = Find("</Caption", CaptionStart, TableEnd);
  // The caption runs from the first '>' of its tag; without a closing tag it is empty.
  return std::string(Between(Find(">", CaptionStart, CaptionEnd), CaptionEnd));
}

std::vector<std::string> TChaineSource::ReadDurations(const ReadProgress& progress) {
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
  if (durations.empty()) durations.emplace_back();
  return durations;
}

std::vector<TChaineSource::RowSpan> TChaineSource::FindVoiceRows() const {
  // Every "<TR" after the header row is one voice. The rows are all found before any cell is read,
  // so that a few kilobytes of empty rows are refused before they ask for gigabytes of cells.
  std::vector<RowSpan> rows;
  const std::int32_t firstRow = Find("<TR", HeaderRowEnd, TableEnd);
  for (std::int32_t r = firstRow;;) {
    const std::int32_t f = Find("<TR", r, TableEnd);
    if (f < 0) break;
    r = Find("</TR", f, TableEnd);
    rows.push_back({f, r});
  }
  return rows;
}

std::size_t TChaineSource::CountCells(RowSpan row) const {
  std::size_t cells = 0;
  for (std::int32_t f = row.Start;;) {
    const std::int32_t g = Find(">", Find("<TD", f, row.End), row.End);
    if (g < 0) return cells;
    ++cells;
    f = Find("</TD", g, row.End);
  }
}

std::vector<std::string> TChaineSource::ReadVoiceRow(RowSpan row, std::size_t voice, std::size_t columns, bool own,
                                                     const ReadProgress& progress) {
  std::vector<std::string> texts;
  texts.reserve(columns);
  for (std::int32_t f = row.Start;;) {
    std::int32_t g = Find("<TD", f, row.End);
    g = Find(">", g, row.End);
    if (g < 0) break;
    f = Find("</TD", g, row.End);
    ShowProgress(progress, g);
    // Cells beyond the header's count are dropped; the program never writes them.
    if (texts.size() == columns) {
      if (own) throw TabFileError(LongVoiceRowMessage(voice, CountCells(row), columns));
      break;
    }
    texts.emplace_back(Between(g, f));
  }
  texts.resize(columns);
  return texts;
}

}  // namespace sonavel
