// TConsort::ExportMidi: the whole tablature, voice by voice, into a Standard MIDI File writer, with
// the pitches, holds, silences and glides that playback sounds.
#include "consort/export_midi.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "consort/consort.h"
#include "files/limits.h"
#include "midi/midi_file_error.h"
#include "midi/smf_writer.h"
#include "notation/tuning.h"

namespace sonavel {
namespace {

// The note that a voice's track holds at the end of what was written so far.
struct Sounding {
  std::uint8_t PitchClass;
  std::int8_t Octave;
};

}  // namespace

bool TConsort::ExportMidi(TEnregistreurMidi& writer, int instrument) {
  CheckSyntax(false);
  if (!syntaxOk_ &&
      prompts_.Question(PromptKind::Confirmation, ExportFaultsQuestion, Buttons::YesNo) != Answer::Yes) {
    return false;
  }

  std::vector<double> beats(static_cast<std::size_t>(grid_.ColCount()));
  for (int c = 0; c < grid_.ColCount(); ++c) {
    beats[static_cast<std::size_t>(c)] = ColumnDuration(c, true);
    // Refused before any track is built; a note held over several columns is caught by the writer.
    if (beats[static_cast<std::size_t>(c)] * TicksPerQuarter > MaxMidiDeltaTicks) {
      throw MidiFileError(Message{MessageId::MidiColumnTooLong, {std::to_string(c + 1)}});
    }
  }

  // Voices beyond the sixteenth have no channel and are left out.
  const int voices = std::min(grid_.RowCount() - 1, MaxVoices);
  writer.WriteZoneSetup(instrument);
  for (int v = 1; v <= voices; ++v) {
    writer.SetProgram(v, instrument);  // an instrument 0 is written as program 1, as it plays
    // Players whose default range differs would otherwise sound every bent note off its pitch.
    writer.WriteBendRange(v);
    std::optional<Sounding> sounding;
    for (int c = 0; c < grid_.ColCount(); ++c) {
      const TCellule* cell = CellAt(v, c);
      const double length = beats[static_cast<std::size_t>(c)];
      const bool continues = cell->IsHold || cell->GlissTarget;
      // A hold or a glide target goes on with the key that sounds: a glide into another octave only
      // bends, as in playback, so every note-off names the key of its note-on.
      if (cell->IsSilence || (continues && !sounding) || (!continues && !IsPlayableKey(cell->Key()))) {
        // A cell whose key cannot be written is silent for its length.
        writer.WriteRest(v, length);
        sounding.reset();
        continue;
      }
      if (!continues) sounding = Sounding{cell->PitchClass, OctaveByte(cell->SoundingOctave())};
      const Sounding note = *sounding;
      if (cell->GlissTarget) {
        // In a column shorter than the glide, the eight steps share the column.
        const double glide = std::min(GlideBeats, length);
        const double stepBeats = glide / GlideSteps;
        const double start = cell->Prev->Deviation;
        const double step = (cell->Deviation - start) * (1.0 / GlideSteps);
        for (int j = 0; j < GlideSteps; ++j) {
          writer.WriteNote(v, note.PitchClass, note.Octave, cell->Velocity, start + j * step, stepBeats, true);
        }
        writer.WriteNote(v, note.PitchClass, note.Octave, cell->Velocity, cell->Deviation, length - glide, true);
      } else {
        writer.WriteNote(v, note.PitchClass, note.Octave, cell->Velocity, cell->Deviation, length, cell->IsHold);
      }
    }
  }
  return true;
}

}  // namespace sonavel
