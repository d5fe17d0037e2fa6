#include "consort/midi_import.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <numeric>
#include <string_view>
#include <vector>

#include "files/limits.h"
#include "files/message.h"
#include "midi/channel_pitch.h"
#include "midi/imported_pitch.h"
#include "midi/midi_file_error.h"
#include "midi/smf_reader.h"
#include "tabfile/tempo.h"

namespace sonavel {
namespace {

constexpr int Channels = 16;

// A voice cell's text: a note with its octave and correction ("0Dbb-9~" at the longest), "=", "S" or
// nothing.
struct CellText {
  char Text[12] = {};
  bool Empty() const { return Text[0] == '\0'; }
  void Set(std::string_view text) {
    const std::size_t n = std::min(text.size(), sizeof Text - 1);
    std::memcpy(Text, text.data(), n);
    Text[n] = '\0';
  }
};

struct Column {
  std::string Duration;
  std::array<CellText, Channels> Cells;
};

// The state and the result of one conversion pass.
class ImportPass {
 public:
  ImportPass(const TLecteurMidi& reader, const std::vector<GlideTarget>& glides, std::int64_t ticksPerColumn,
             bool fileBends)
      : notes_(reader.NoteList),
        controls_(reader.Controls),
        glides_(glides),
        division_(reader.Division),
        ticksPerColumn_(ticksPerColumn),
        fileBends_(fileBends) {}

  // False when a column length calls for a coarser resolution.
  bool Run(bool restartAllowed);

  std::vector<Column> Columns;
  int Voices = 0;
  ImportPitchReport Report;
  // Notes that no cell holds: another note of their channel took their cell, or they start at the
  // file's last moment and have no length.
  int NotesLeftOut = 0;

 private:
  CellText& CellOf(int channel) { return Columns[current_].Cells[static_cast<std::size_t>(channel - 1)]; }
  // Ends the current column: every voice without a cell in it rests or holds.
  void CloseColumn();
  void OpenNextColumn() {
    ++current_;
    Columns.emplace_back();
  }
  // Writes the length of n column steps in row 0 of the current column; true when it asks for a restart.
  bool WriteDuration(std::int64_t steps);
  // Opens the column of a glide's target and ends the cell before it with "~"; true when the column's
  // length asks for a restart.
  bool WriteGlide(const GlideTarget& glide, std::int64_t& lastColumnTime);

  const TListeNote& notes_;
  const std::vector<TEvtControl>& controls_;
  const std::vector<GlideTarget>& glides_;
  std::int32_t division_;
  std::int64_t ticksPerColumn_;
  bool fileBends_;
  std::size_t current_ = 0;
  std::array<bool, Channels + 1> resting_{};
  std::array<int, Channels + 1> lastOctave_{};
  std::array<int, Channels + 1> soundingKey_{};
  // The pitch class and deviation of the note each voice's cells sound.
  std::array<ReducedPitch, Channels + 1> written_{};
  // Where a voice's last glide target was written, and the voice's octave and pitch before it: a
  // note struck in that same column replaces the target, and the glide is then undone.
  struct GlideWritten {
    std::size_t Column = static_cast<std::size_t>(-1);
    int LastOctave = 0;
    ReducedPitch Written;
  };
  std::array<GlideWritten, Channels + 1> glide_{};
  // Where a voice's last note was struck, and the voice's octave and pitch before it: a note struck
  // in that same column takes its cell, and the octave written then follows the note kept.
  struct Struck {
    std::size_t Column = static_cast<std::size_t>(-1);
    int LastOctave = 0;
    ReducedPitch Written;
  };
  std::array<Struck, Channels + 1> struck_{};
  // The notes of the last column, which has no length: left out.
  void DropLastColumn();
  void UndoGlideOf(int channel);
  // A note's start and end, `advance` columns after the last event; each true when the column's
  // length asks for a restart.
  bool NoteOn(const TEvtNote& e, std::int64_t advance, const ChannelPitch& pitch);
  bool NoteOff(const TEvtNote& e, std::int64_t advance);
};

bool ImportPass::NoteOn(const TEvtNote& e, std::int64_t advance, const ChannelPitch& pitch) {
  const int ch = e.Channel;
  bool restart = false;
  if (advance != 0) {
    CloseColumn();
    restart = WriteDuration(advance);
    OpenNextColumn();
  }
  UndoGlideOf(ch);
  Struck& struck = struck_[ch];
  if (struck.Column == current_ && !CellOf(ch).Empty()) {
    ++NotesLeftOut;
    lastOctave_[ch] = struck.LastOctave;
    written_[ch] = struck.Written;
  } else {
    struck = {current_, lastOctave_[ch], written_[ch]};
  }
  // In a file that bends its notes, a note at the centre has an exact pitch too: its key's.
  std::optional<BentPitch> bent;
  if (fileBends_) bent = BentPitch{pitch.BendCents(ch), pitch.HalfStepCents(ch) + ArithmeticTolerance};
  CellOf(ch).Set(NoteCellText(e.Key, bent, lastOctave_[ch], Report, written_[ch]));
  resting_[ch] = false;
  soundingKey_[ch] = e.Key;
  return restart;
}

bool ImportPass::NoteOff(const TEvtNote& e, std::int64_t advance) {
  const int ch = e.Channel;
  bool restart = false;
  if (advance != 0) {
    restart = WriteDuration(advance);
    // The voice's note sounded through this column (if it has one).
    if (CellOf(ch).Empty() && !resting_[ch]) CellOf(ch).Set("=");
    CloseColumn();
    OpenNextColumn();
  }
  // Only the end of the note that the voice's cell holds silences the voice.
  if (e.Key == soundingKey_[ch]) {
    resting_[ch] = true;
    soundingKey_[ch] = -1;
  }
  return restart;
}

bool ImportPass::Run(bool restartAllowed) {
  resting_.fill(true);
  lastOctave_.fill(-10);
  soundingKey_.fill(-1);
  Columns.assign(1, Column{});
  Voices = 0;
  current_ = 0;
  Report = {};
  glide_.fill({});
  struck_.fill({});
  NotesLeftOut = 0;
  std::int64_t lastColumnTime = 0;
  ChannelPitch pitch(controls_);
  std::size_t glide = 0;

  for (std::size_t n = 0; n < notes_.Count(); ++n) {
    const TEvtNote& e = notes_.Item(n);
    if (!e.IsNote) continue;
    for (; glide < glides_.size() && glides_[glide].Time <= e.Time; ++glide) {
      if (WriteGlide(glides_[glide], lastColumnTime) && restartAllowed) return false;
    }
    pitch.AdvanceTo(e.Time);
    const std::int64_t columnTime = (ticksPerColumn_ - 1 + e.Time) / ticksPerColumn_;
    const std::int64_t advance = columnTime - lastColumnTime;
    lastColumnTime = columnTime;
    Voices = std::max(Voices, static_cast<int>(e.Channel));
    const bool restart = e.IsOn ? NoteOn(e, advance, pitch) : NoteOff(e, advance);
    if (restart && restartAllowed) return false;
  }
  for (; glide < glides_.size(); ++glide) {
    if (WriteGlide(glides_[glide], lastColumnTime) && restartAllowed) return false;
  }
  DropLastColumn();
  return true;
}

void ImportPass::DropLastColumn() {
  for (const CellText& cell : Columns.back().Cells) {
    if (!cell.Empty() && cell.Text[0] != '=' && cell.Text[0] != 'S') ++NotesLeftOut;
  }
  Columns.pop_back();
  // A file whose notes all start and end at its first moment: one column of silence.
  if (Columns.empty()) {
    Columns.emplace_back();
    Columns.back().Duration = "1";
  }
}

// Every moment of the file keeps its column, a silence common to all voices and the time before the
// first note among them, so that every later note stays in time.
void ImportPass::CloseColumn() {
  auto& cells = Columns[current_].Cells;
  for (int v = 0; v < Voices; ++v) {
    CellText& cell = cells[static_cast<std::size_t>(v)];
    if (cell.Empty()) cell.Set(resting_[static_cast<std::size_t>(v + 1)] ? "S" : "=");
  }
}

bool ImportPass::WriteGlide(const GlideTarget& glide, std::int64_t& lastColumnTime) {
  const int ch = glide.Channel;
  if (resting_[ch] || soundingKey_[ch] != glide.Key) return false;
  const std::int64_t columnTime = (ticksPerColumn_ - 1 + glide.Time) / ticksPerColumn_;
  const std::int64_t advance = columnTime - lastColumnTime;
  // At this resolution the glide starts in the note's own column: the note keeps its first pitch.
  if (advance == 0 && !CellOf(ch).Empty()) return false;
  lastColumnTime = columnTime;
  bool restart = false;
  if (advance != 0) {
    CloseColumn();
    restart = WriteDuration(advance);
    OpenNextColumn();
  }
  if (current_ == 0) return restart;
  CellText& start = Columns[current_ - 1].Cells[static_cast<std::size_t>(ch - 1)];
  const std::size_t length = std::strlen(start.Text);
  if (length == 0 || length + 1 >= sizeof start.Text || start.Text[length - 1] == '~') return restart;
  int octave = lastOctave_[ch];
  const GlideWritten before{current_, lastOctave_[ch], written_[ch]};
  const auto target = GlideTargetText(glide, octave, written_[ch]);
  if (!target) return restart;
  glide_[ch] = before;
  start.Text[length] = '~';
  start.Text[length + 1] = '\0';
  CellOf(ch).Set(*target);
  lastOctave_[ch] = octave;
  return restart;
}

void ImportPass::UndoGlideOf(int channel) {
  GlideWritten& g = glide_[channel];
  if (g.Column != current_ || current_ == 0) return;
  g.Column = static_cast<std::size_t>(-1);
  CellText& start = Columns[current_ - 1].Cells[static_cast<std::size_t>(channel - 1)];
  const std::size_t length = std::strlen(start.Text);
  if (length > 0 && start.Text[length - 1] == '~') start.Text[length - 1] = '\0';
  lastOctave_[channel] = g.LastOctave;
  written_[channel] = g.Written;
}

bool ImportPass::WriteDuration(std::int64_t steps) {
  std::int64_t num = steps * ticksPerColumn_;
  std::int64_t den = division_;
  const std::int64_t g = std::gcd(num, den);
  if (g > 1) {
    num /= g;
    den /= g;
  }
  char text[48];
  char* p = std::to_chars(text, text + 20, num).ptr;
  if (den != 1) {
    *p++ = '/';
    p = std::to_chars(p, text + sizeof text, den).ptr;
  }
  Columns[current_].Duration.assign(text, p);
  // A length just off a whole beat (63/64, 65/64 ...) is an artefact of a too fine resolution.
  return den > 32 && (num - den == 1 || den - num == 1);
}

// Columns per quarter note that a division allows for the wanted (already doubled) resolution, and
// the ticks of one column. Never below one column per quarter note.
std::int64_t ResolutionFor(std::int32_t division, std::int64_t& resolution) {
  while (resolution > 1 && division % resolution != 0) resolution /= 2;
  resolution = std::max<std::int64_t>(resolution / 2, 1);
  return division / resolution;
}

// "93.75": beats per minute with at most two decimals.
std::string BeatsPerMinute(std::uint32_t microsecondsPerQuarter) {
  const double bpm = 60'000'000.0 / std::max<std::uint32_t>(microsecondsPerQuarter, 1);
  char text[32];
  char* end = std::to_chars(text, text + sizeof text, bpm, std::chars_format::fixed, 2).ptr;
  while (end[-1] == '0') --end;
  if (end[-1] == '.') --end;
  return std::string(text, end);
}

// "3/4" from a time signature; the new window's line when the file states none.
std::string MeasureLineOf(std::uint8_t numerator, std::uint8_t denominator) {
  if (numerator == 0 || denominator == 0) return NoMeasureLine;
  return std::to_string(numerator) + "/" + std::to_string(denominator);
}

// Whether channel 1 is the manager of an MPE lower zone (the configuration message selects
// registered parameter 6 there) and strikes no note: it carries no voice then.
bool EmptyMpeManager(const TLecteurMidi& reader) {
  bool declared = false;
  int msb = 127, lsb = 127;
  for (const TEvtControl& c : reader.Controls) {
    if (c.Channel != 1) continue;
    if (c.Controller == 101) msb = c.Value;
    if (c.Controller == 100) lsb = c.Value;
    if (c.Controller == 6 && msb == 0 && lsb == 6 && c.Value > 0) declared = true;
  }
  if (!declared) return false;
  for (std::size_t n = 0; n < reader.NoteList.Count(); ++n) {
    const TEvtNote& e = reader.NoteList.Item(n);
    if (e.IsNote && e.Channel == 1) return false;
  }
  return true;
}

std::vector<std::vector<std::string>> RowsOf(const ImportPass& pass) {
  std::vector<std::vector<std::string>> rows(static_cast<std::size_t>(pass.Voices) + 1,
                                             std::vector<std::string>(pass.Columns.size()));
  for (std::size_t c = 0; c < pass.Columns.size(); ++c) {
    const Column& column = pass.Columns[c];
    rows[0][c] = column.Duration;
    // A voice is silent in the columns closed before it first sounded.
    for (std::size_t v = 0; v < static_cast<std::size_t>(pass.Voices); ++v) {
      rows[v + 1][c] = column.Cells[v].Empty() ? "S" : column.Cells[v].Text;
    }
  }
  return rows;
}

}  // namespace

int TempoPositionOf(std::uint32_t microsecondsPerQuarter) {
  // A position's beat lasts (201 - position) x 10 ms, 10,000 microseconds a position.
  const std::int64_t position = MaxTempoPosition + 1 - (static_cast<std::int64_t>(microsecondsPerQuarter) + 5000) / 10000;
  return ClampTempoPosition(position);
}

std::vector<std::string> ImportNotices(const ImportedMidi& imported) {
  std::vector<std::string> notices;
  const int position = imported.Value.TempoPosition.value_or(InitialTempoPosition);
  const std::int64_t playedUs = static_cast<std::int64_t>(BeatMsFromTempoPosition(position)) * 1000;
  if (playedUs != imported.FileTempo) {
    notices.push_back(Text({MessageId::ImportTempoInexact,
                            {BeatsPerMinute(imported.FileTempo), BeatsPerMinute(static_cast<std::uint32_t>(playedUs)),
                             std::to_string(position)}}));
  }
  if (imported.NotesLeftOut > 0) {
    notices.push_back(Text({MessageId::ImportNotesLeftOut, {std::to_string(imported.NotesLeftOut)}}));
  }
  if (std::string unmatched = UnmatchedBendsMessage(imported.Pitches); !unmatched.empty()) {
    notices.push_back(std::move(unmatched));
  }
  return notices;
}

std::int32_t ResolutionOfItem(int index) {
  if (index < 0 || index >= static_cast<int>(ResolutionItems.size())) return 1;
  return std::int32_t{1} << index;
}

int ItemOfResolution(std::int32_t resolution) {
  int item = 0;
  while (resolution > 1) {
    resolution /= 2;
    ++item;
  }
  return std::min(item, static_cast<int>(ResolutionItems.size()) - 1);
}

Message ZeroDivisionMessage(const std::string& fileName) { return {MessageId::MidiImportNoDivision, {fileName}}; }

// The damage's identifier by its number, then its arguments: Text unflattens it.
Message DamagedMessage(const std::string& fileName, const Message& damage) {
  Message message{MessageId::MidiImportDamaged, {fileName, std::to_string(static_cast<int>(damage.Id))}};
  message.Args.insert(message.Args.end(), damage.Args.begin(), damage.Args.end());
  return message;
}

Message TooLargeImportMessage(const std::string& fileName, std::size_t cells) {
  return {MessageId::MidiImportTooLarge, {fileName, std::to_string(cells), std::to_string(MaxTablatureCells)}};
}

ImportedMidi ImportMidi(const TLecteurMidi& reader, std::int32_t resolutionAsked) {
  if (reader.Damage) throw MidiFileError(DamagedMessage(reader.FileName, *reader.Damage));
  if (reader.Division <= 0) throw MidiFileError(ZeroDivisionMessage(reader.FileName));
  std::int64_t resolution = std::max<std::int64_t>(resolutionAsked, 1) * 2;
  const std::vector<GlideTarget> glides = FindGlides(reader.NoteList, reader.Controls);
  const bool fileBends = std::any_of(reader.Controls.begin(), reader.Controls.end(),
                                     [](const TEvtControl& c) { return c.IsBend() && c.Value != BendCentre; });
  std::int64_t ticksPerColumn = ResolutionFor(reader.Division, resolution);
  ImportedMidi imported;
  for (;;) {
    ImportPass pass(reader, glides, ticksPerColumn, fileBends);
    if (pass.Run(resolution > 1)) {
      const auto cells = (static_cast<std::size_t>(pass.Voices) + 1) * pass.Columns.size();
      if (cells > MaxTablatureCells) throw MidiFileError(TooLargeImportMessage(reader.FileName, cells));
      imported.Value.Rows = RowsOf(pass);
      if (imported.Value.Rows.size() > 2 && EmptyMpeManager(reader))
        imported.Value.Rows.erase(imported.Value.Rows.begin() + 1);
      imported.Pitches = pass.Report;
      imported.NotesLeftOut = pass.NotesLeftOut;
      break;
    }
    // Start over at half the resolution.
    resolution = std::max<std::int64_t>(resolution / 2, 1);
    ticksPerColumn = reader.Division / resolution;
  }
  imported.FileTempo = reader.FirstTempo > 0 ? reader.FirstTempo : DefaultFileTempo;
  imported.Value.TempoPosition = TempoPositionOf(imported.FileTempo);
  imported.Value.MeasureText = MeasureLineOf(reader.FirstNumerator, reader.FirstDenominator);
  imported.Resolution = static_cast<std::int32_t>(resolution);
  imported.BendsSpelled = fileBends;
  return imported;
}

ImportedMidi ImportMidiFile(const std::string& fileName, std::int32_t resolution, BendReading bends) {
  const TLecteurMidi reader(fileName, bends);
  return ImportMidi(reader, resolution);
}

}  // namespace sonavel
