// Export to a MIDI file, then import it back: every note comes back at its exact pitch.
#include <gtest/gtest.h>

#include <cmath>

#include "consort/consort.h"
#include "consort_fixture.h"
#include "consort/midi_import.h"
#include "midi/smf_reader.h"
#include "midi/smf_writer.h"
#include "notation/cellule.h"

namespace sonavel {
namespace {

using testing::ConsortFixture;
using Rows = std::vector<std::vector<std::string>>;

struct Onset {
  int voice;
  double beat;
  double cents;  // above A3
};

// The struck notes and glide targets of each voice, with the time they start and the pitch they sound.
std::vector<Onset> Onsets(ConsortFixture& f) {
  f.consort->CheckSyntax(false);
  EXPECT_TRUE(f.consort->SyntaxOk);
  std::vector<Onset> out;
  for (int v = 1; v < f.grid.RowCount(); ++v) {
    double beat = 0;
    for (int c = 0; c < f.grid.ColCount(); ++c) {
      const TCellule* cell = f.consort->CellAt(v, c);
      if (!cell->IsSilence && (!cell->IsHold || cell->GlissTarget)) {
        out.push_back({v, beat, 100.0 * static_cast<double>(cell->Key() - 69) + cell->Deviation});
      }
      beat += f.consort->ColumnDuration(c, true);
    }
  }
  return out;
}

struct RoundTrip {
  Rows rows;  // the imported tablature
  ImportPitchReport report;
};

RoundTrip ExportThenImport(ConsortFixture& f, BendReading bends = BendReading::Read, std::int32_t resolution = 16) {
  TEnregistreurMidi writer("x.mid", 4, 4, 120);
  EXPECT_TRUE(f.consort->ExportMidi(writer, 1));
  const TLecteurMidi reader(TLecteurMidi::FromBytes{}, writer.FileBytes(), bends);
  ImportedMidi imported = ImportMidi(reader, resolution);
  return {std::move(imported.Value.Rows), imported.Pitches};
}

void ExpectSameOnsets(const Rows& original) {
  ConsortFixture before(original);
  const RoundTrip back = ExportThenImport(before);
  ConsortFixture after(back.rows);
  const auto a = Onsets(before);
  const auto b = Onsets(after);
  ASSERT_EQ(a.size(), b.size()) << original[1][0];
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].voice, b[i].voice) << i;
    EXPECT_NEAR(a[i].beat, b[i].beat, 1e-9) << i;
    EXPECT_NEAR(a[i].cents, b[i].cents, 0.03) << "onset " << i << " of voice " << a[i].voice;
  }
  EXPECT_EQ(back.report.UnmatchedBends, 0);
}

TEST(Interchange, FixturesComeBackWithTheirPitches) {
  // A just scale.
  ExpectSameOnsets({{"1", "1", "1", "1", "1", "1", "1", "1"}, {"C3", "D", "E-1", "F", "G", "A-1", "B-1", "C4"}});
  // A comma pump, in two voices.
  ExpectSameOnsets({{"1", "1", "1", "1", "1"}, {"C3", "A-1", "D-1", "G-1", "C-1"}, {"E2-1", "C3", "F#2-1", "B1-1", "E2-2"}});
  // Accidentals with corrections, low and high, and holds.
  ExpectSameOnsets({{"1/2", "1/2", "1", "1/4", "3/4", "1", "1"},
                    {"Bb3", "F#-1", "=", "Eb4+1", "G#1-2", "Db7+1", "C##0"}});
  // Glides: up a comma, then down two, one after another, and a hold that starts one.
  ExpectSameOnsets({{"1", "1", "1/4", "1", "1", "1"}, {"A3~", "A+1~", "A-1", "E-1", "=~", "E"}});
}

TEST(Interchange, SpellingsAsAMusicianWritesThem) {
  ConsortFixture f({{"1", "1", "1", "1", "1", "1"}, {"Bb3", "E-1", "B#3", "C4", "A~", "A+1"}});
  EXPECT_EQ(ExportThenImport(f).rows[1], (std::vector<std::string>{"3Bb", "E-1", "B#", "4C", "A~", "A+1"}));
}

// Without the bends, the import is the equal-tempered one.
TEST(Interchange, WithoutBendsTheKeysAlone) {
  ConsortFixture f({{"1", "1", "1"}, {"Bb3", "E-1", "A~"}, {"C", "=", "S"}});
  EXPECT_EQ(ExportThenImport(f, BendReading::Ignore).rows,
            (Rows{{"1", "1", "1"}, {"3A#", "E", "A"}, {"3C", "=", "S"}}));
}

}  // namespace
}  // namespace sonavel
