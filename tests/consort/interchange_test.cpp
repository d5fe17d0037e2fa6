// Export to a MIDI file, then import it back: every note comes back at its exact pitch.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>

#include "consort/consort.h"
#include "consort_fixture.h"
#include "consort/midi_import.h"
#include "midi/smf_reader.h"
#include "midi/smf_writer.h"
#include "notation/cellule.h"
#include "tabfile/chaine_source.h"
#include "tabfile/tablature_file.h"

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
  EXPECT_TRUE(f.consort->SyntaxOk());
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

// Every sounding note of each voice: when it starts and ends, and the pitch it starts on; a glide
// target starts a note of its own.
struct Sounding {
  int voice;
  double start, end;
  double cents;  // above A3
};

std::vector<Sounding> Notes(ConsortFixture& f) {
  f.consort->CheckSyntax(false);
  EXPECT_TRUE(f.consort->SyntaxOk());
  std::vector<Sounding> out;
  for (int v = 1; v < f.grid.RowCount(); ++v) {
    double beat = 0;
    bool sounding = false;
    for (int c = 0; c < f.grid.ColCount(); ++c) {
      const TCellule* cell = f.consort->CellAt(v, c);
      const bool continues = cell->IsHold && !cell->GlissTarget && !cell->IsSilence;
      if (sounding && !continues) out.back().end = beat;
      sounding = !cell->IsSilence;
      if (sounding && !continues) {
        out.push_back({v, beat, beat, 100.0 * static_cast<double>(cell->Key() - 69) + cell->Deviation});
      }
      beat += f.consort->ColumnDuration(c, true);
    }
    if (sounding) out.back().end = beat;
  }
  return out;
}

struct RoundTrip {
  Rows rows;  // the imported tablature
  ImportPitchReport report;
};

RoundTrip ExportThenImport(ConsortFixture& f, BendReading bends = BendReading::Read, std::int32_t resolution = 16,
                           TuningMethod method = TuningMethod::Bend) {
  TEnregistreurMidi writer("x.mid", 4, 4, ExactTempo{500000});
  writer.SetTuning({method});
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

// Every note back at its time, for as long, at its pitch; nothing unspelled, nothing left out.
void ExpectSameNotes(const Rows& original, std::int32_t resolution, const std::string& name) {
  ConsortFixture before(original);
  const RoundTrip back = ExportThenImport(before, BendReading::Read, resolution);
  ConsortFixture after(back.rows);
  const auto a = Notes(before);
  const auto b = Notes(after);
  ASSERT_EQ(a.size(), b.size()) << name;
  for (std::size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].voice, b[i].voice) << name << ", note " << i;
    ASSERT_NEAR(a[i].start, b[i].start, 1e-9) << name << ", note " << i << " of voice " << a[i].voice;
    ASSERT_NEAR(a[i].end, b[i].end, 1e-9) << name << ", note " << i << " of voice " << a[i].voice;
    ASSERT_NEAR(a[i].cents, b[i].cents, 0.015) << name << ", note " << i << " of voice " << a[i].voice;
  }
  EXPECT_EQ(back.report.UnmatchedBends, 0) << name;
}

// A restruck note, a hold after it, a rest of every voice and a voice that starts late: the cases
// that used to come back out of time.
TEST(Interchange, EveryNoteKeepsItsTimeAndLength) {
  const struct {
    const char* name;
    Rows rows;
  } cases[] = {
      {"restrike then hold", {{"1", "1", "1", "1"}, {"A", "B", "C", "D"}, {"E", "E", "=", "F"}}},
      {"a rest of every voice", {{"1", "1", "1"}, {"A", "S", "B"}, {"C", "S", "=" }}},
      {"a voice that starts late",
       {{"3/2", "1", "1/8", "1/2"}, {"Bb4", "Bbb4-7", "S", "5Dbb-1"}, {"C+1", "A#6", "=", "G#+2"}, {"S", "3A", "Gb+2", "="}}},
      {"silence first", {{"1", "1/2", "2"}, {"S", "C", "="}, {"S", "S", "E-1"}}},
  };
  for (const auto& c : cases) ExpectSameNotes(c.rows, 16, c.name);
}

// Tablatures made at random: three voices of notes (accidentals to two, commas to seven), holds
// and rests, in durations that eight columns per quarter note hold exactly.
TEST(Interchange, RandomTablaturesComeBackNoteForNote) {
  static constexpr const char* Durations[] = {"1", "1/2", "3/2", "2", "1/4", "3/4", "3", "1/8"};
  std::mt19937 random(25);
  const auto pick = [&random](int low, int high) {
    return low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1));
  };
  for (int round = 0; round < 500; ++round) {
    const int columns = pick(1, 8);
    Rows rows(4);
    for (int c = 0; c < columns; ++c) rows[0].push_back(Durations[pick(0, 7)]);
    for (int v = 1; v <= 3; ++v) {
      for (int c = 0; c < columns; ++c) {
        const int kind = pick(0, 9);
        if (kind == 0) {
          rows[static_cast<std::size_t>(v)].push_back("S");
        } else if (kind <= 2) {
          rows[static_cast<std::size_t>(v)].push_back("=");
        } else {
          std::string note(1, static_cast<char>('A' + pick(0, 6)));
          const int accidentals = pick(-2, 2);
          note.append(static_cast<std::size_t>(std::abs(accidentals)), accidentals > 0 ? '#' : 'b');
          note += static_cast<char>('0' + pick(1, 6));
          if (const int commas = pick(-7, 7); commas != 0) note += (commas > 0 ? "+" : "") + std::to_string(commas);
          rows[static_cast<std::size_t>(v)].push_back(note);
        }
      }
    }
    std::string name = "round " + std::to_string(round) + ":";
    for (const auto& row : rows) {
      name += "\n";
      for (const auto& cell : row) name += cell + "\t";
    }
    ExpectSameNotes(rows, 8, name);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// The shipped examples, glides among them.
TEST(Interchange, ExamplesComeBackNoteForNote) {
  int examples = 0;
  for (const auto& entry : std::filesystem::directory_iterator(SONAVEL_EXAMPLES)) {
    if (entry.path().extension() != ".snv") continue;
    ++examples;
    TChaineSource source(LoadTablatureText(entry.path()));
    ExpectSameNotes(source.ReadTablature().Value.Rows, 16, entry.path().filename().string());
  }
  EXPECT_GE(examples, 4);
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

// A file written with the MPE zone or the tuning standard's single-note changes (a channel per
// voice) comes back as the bends do: the same cells. The manager channel carries no voice.
TEST(Interchange, EveryTuningMethodComesBackAsItsCells) {
  const Rows original = {{"1", "1", "1", "1", "1", "1"},
                         {"Bb3", "E-1", "B#3", "C4", "A~", "A+1"},
                         {"C3", "A2-1", "D-1", "G-1", "C-1", "="}};
  ConsortFixture bends(original);
  const RoundTrip expected = ExportThenImport(bends);
  for (const TuningMethod method : {TuningMethod::Mpe, TuningMethod::Mts}) {
    ConsortFixture f(original);
    const RoundTrip back = ExportThenImport(f, BendReading::Read, 16, method);
    EXPECT_EQ(back.rows, expected.rows) << TuningMethodName(method);
    EXPECT_EQ(back.report.UnmatchedBends, 0) << TuningMethodName(method);
  }
}

}  // namespace
}  // namespace sonavel
