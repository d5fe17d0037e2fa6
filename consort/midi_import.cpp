#include "consort/midi_import.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <numeric>
#include <string_view>
#include <vector>

#include "midi/midi_file_error.h"
#include "midi/smf_reader.h"

namespace sonavel {
namespace {

constexpr int Channels = 16;

// A voice cell's text: a note name with its octave ("-2A#" at the longest), "=", "S" or nothing.
struct CellText {
  char Text[6] = {};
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
  ImportPass(const TListeNote& notes, std::int32_t division, std::int64_t ticksPerColumn)
      : notes_(notes), division_(division), ticksPerColumn_(ticksPerColumn) {}

  // False when a column length calls for a coarser resolution.
  bool Run(bool restartAllowed);

  std::vector<Column> Columns;
  int Voices = 0;

 private:
  CellText& CellOf(int channel) { return Columns[current_].Cells[static_cast<std::size_t>(channel - 1)]; }
  bool CloseColumn();
  void OpenNextColumn() {
    ++current_;
    Columns.emplace_back();
  }
  // Writes the length of n column steps in row 0 of the current column; true when it asks for a restart.
  bool WriteDuration(std::int64_t steps);

  const TListeNote& notes_;
  std::int32_t division_;
  std::int64_t ticksPerColumn_;
  std::size_t current_ = 0;
  std::array<bool, Channels + 1> resting_{};
  std::array<int, Channels + 1> lastOctave_{};
  std::array<int, Channels + 1> soundingKey_{};
};

bool ImportPass::Run(bool restartAllowed) {
  resting_.fill(true);
  lastOctave_.fill(-10);
  soundingKey_.fill(-1);
  Columns.assign(1, Column{});
  Voices = 0;
  current_ = 0;
  std::int64_t lastColumnTime = 0;

  for (std::size_t n = 0; n < notes_.Count(); ++n) {
    const TEvtNote& e = notes_.Item(n);
    if (!e.IsNote) continue;
    const std::int64_t columnTime = (ticksPerColumn_ - 1 + e.Time) / ticksPerColumn_;
    const std::int64_t advance = columnTime - lastColumnTime;
    lastColumnTime = columnTime;
    const int pitchClass = e.Key % 12;
    const int octave = e.Key / 12 - 2;
    const int ch = e.Channel;
    Voices = std::max(Voices, ch);
    bool restart = false;

    if (e.IsOn) {
      if (advance != 0) {
        const bool closed = CloseColumn();
        restart = WriteDuration(advance);
        if (closed) OpenNextColumn();
      }
      char text[8] = {};
      char* p = text;
      // The notation has no octave digit below 0: a negative octave is always written, so that
      // every such cell shows as faulty instead of sounding in the octave of the cell before.
      if (octave != lastOctave_[ch] || octave < 0) p = std::to_chars(p, text + 4, octave).ptr;
      std::strcpy(p, NoteNames[static_cast<std::size_t>(pitchClass)]);
      CellOf(ch).Set(text);
      resting_[ch] = false;
      soundingKey_[ch] = e.Key;
      lastOctave_[ch] = octave;
    } else {
      if (advance != 0) {
        restart = WriteDuration(advance);
        // The voice's note sounded through this column (if it has one).
        if (CellOf(ch).Empty() && !resting_[ch]) CellOf(ch).Set("=");
        if (CloseColumn()) OpenNextColumn();
      }
      // Only the end of the note that the voice's cell holds silences the voice.
      if (e.Key == soundingKey_[ch]) {
        resting_[ch] = true;
        soundingKey_[ch] = -1;
      }
    }
    if (restart && restartAllowed) return false;
  }
  // The last column holds only the moment after the last event.
  if (Columns.size() > 1) Columns.pop_back();
  return true;
}

// A column with no cell written is left open (its time dropped) only when no voice sounds through
// it: a silence common to all voices makes no column, but the time of a note held through it stays.
bool ImportPass::CloseColumn() {
  auto& cells = Columns[current_].Cells;
  bool any = false;
  for (int v = 0; v < Voices && !any; ++v) {
    any = !cells[static_cast<std::size_t>(v)].Empty() || !resting_[static_cast<std::size_t>(v + 1)];
  }
  if (!any) return false;
  for (int v = 0; v < Voices; ++v) {
    CellText& cell = cells[static_cast<std::size_t>(v)];
    if (cell.Empty()) cell.Set(resting_[static_cast<std::size_t>(v + 1)] ? "S" : "=");
  }
  return true;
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

std::vector<std::vector<std::string>> RowsOf(const ImportPass& pass) {
  std::vector<std::vector<std::string>> rows(static_cast<std::size_t>(pass.Voices) + 1,
                                             std::vector<std::string>(pass.Columns.size()));
  for (std::size_t c = 0; c < pass.Columns.size(); ++c) {
    const Column& column = pass.Columns[c];
    rows[0][c] = column.Duration;
    for (std::size_t v = 0; v < static_cast<std::size_t>(pass.Voices); ++v) rows[v + 1][c] = column.Cells[v].Text;
  }
  return rows;
}

}  // namespace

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

std::string ZeroDivisionMessage(const std::string& fileName) {
  return "Le fichier MIDI " + fileName + " n'indique pas la durée d'une noire (division nulle) : il ne peut être importé";
}

ImportedMidi ImportMidi(const TLecteurMidi& reader, std::int32_t resolutionAsked) {
  if (reader.Division <= 0) throw MidiFileError(ZeroDivisionMessage(reader.FileName));
  std::int64_t resolution = std::max<std::int64_t>(resolutionAsked, 1) * 2;
  std::int64_t ticksPerColumn = ResolutionFor(reader.Division, resolution);
  ImportedMidi imported;
  for (;;) {
    ImportPass pass(reader.NoteList, reader.Division, ticksPerColumn);
    if (pass.Run(resolution > 1)) {
      imported.Value.Rows = RowsOf(pass);
      break;
    }
    // Start over at half the resolution.
    resolution = std::max<std::int64_t>(resolution / 2, 1);
    ticksPerColumn = reader.Division / resolution;
  }
  imported.Value.TempoPosition = ImportTempoPosition;
  imported.Resolution = static_cast<std::int32_t>(resolution);
  return imported;
}

ImportedMidi ImportMidiFile(const std::string& fileName, std::int32_t resolution) {
  const TLecteurMidi reader(fileName);
  return ImportMidi(reader, resolution);
}

}  // namespace sonavel
