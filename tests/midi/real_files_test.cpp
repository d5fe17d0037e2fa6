// Real MIDI files (see corpus/README.md), read and imported; the reader is checked against
// python3-mido where Debian's is installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <tuple>

#include "consort/midi_import.h"
#include "midi/smf_reader.h"
#include "notation/cellule.h"
#include "notation/duration.h"

namespace sonavel {
namespace {

namespace fs = std::filesystem;

fs::path Corpus() {
  const char* data = std::getenv("SONAVEL_TEST_DATA");
  return fs::path(data ? data : "tests/midi") / "corpus";
}

std::vector<fs::path> Files(const char* folder) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(Corpus() / folder)) {
    if (e.path().extension() == ".mid") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

using NoteEvent = std::tuple<int, int, int, int>;  // time, channel, key, on

std::vector<NoteEvent> NoteEvents(const TLecteurMidi& r) {
  std::vector<NoteEvent> out;
  for (std::size_t i = 0; i < r.NoteList.Count(); ++i) {
    const TEvtNote& e = r.NoteList.Item(i);
    if (e.IsNote) out.emplace_back(e.Time, e.Channel, e.Key, e.IsOn ? 1 : 0);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string Mido(const fs::path& file) {
  const std::string script =
      "import sys, mido\n"
      "f = mido.MidiFile(sys.argv[1])\n"
      "for t in f.tracks:\n"
      "    now = 0\n"
      "    for m in t:\n"
      "        now += m.time\n"
      "        if m.type in ('note_on', 'note_off'):\n"
      "            print(now, m.channel + 1, m.note, int(m.type == 'note_on' and m.velocity > 0))\n";
  const std::string command = "/usr/bin/python3 -c \"" + script + "\" '" + file.string() + "' 2>/dev/null";
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
  if (!pipe) return out;
  std::array<char, 65536> buf;
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe.get())) > 0) out.append(buf.data(), n);
  return out;
}

bool MidoAvailable() {
  return fs::exists("/usr/bin/python3") && std::system("/usr/bin/python3 -c 'import mido' 2>/dev/null") == 0;
}

TEST(RealFiles, ReaderAgreesWithMido) {
  if (!MidoAvailable()) GTEST_SKIP() << "/usr/bin/python3 cannot import mido";
  const auto files = Files("valid");
  ASSERT_FALSE(files.empty());
  for (const auto& file : files) {
    const TLecteurMidi r(file.string());
    std::vector<NoteEvent> expected;
    std::istringstream lines(Mido(file));
    int t, c, k, on;
    while (lines >> t >> c >> k >> on) expected.emplace_back(t, c, k, on);
    std::sort(expected.begin(), expected.end());
    EXPECT_FALSE(expected.empty()) << file;
    EXPECT_EQ(NoteEvents(r), expected) << file;
  }
}

// The same music as one track or as one track per part gives the same events.
TEST(RealFiles, TypeZeroAndTypeOneAgree) {
  const TLecteurMidi one((Corpus() / "valid" / "train_filled_with_cash.mid").string());
  const TLecteurMidi zero((Corpus() / "valid" / "train_filled_with_cash_type0.mid").string());
  EXPECT_EQ(zero.Format, 0);
  EXPECT_EQ(one.Format, 1);
  EXPECT_EQ(NoteEvents(zero), NoteEvents(one));
  EXPECT_GT(NoteEvents(one).size(), 1000u);
}

// The cells of a voice that do not read back (keys below 24 and glides included).
// The faults the check finds: every cell of a voice, its last column, every duration.
int Faults(const Tablature& tablature) {
  int faults = 0;
  for (std::size_t row = 1; row < tablature.Rows.size(); ++row) {
    std::vector<std::unique_ptr<TCellule>> cells;
    for (const std::string& text : tablature.Rows[row]) {
      TCellule* prev = cells.empty() ? nullptr : cells.back().get();
      cells.push_back(std::make_unique<TCellule>(prev, static_cast<int>(row), static_cast<int>(cells.size())));
      if (!cells.back()->Parse(text, prev, false)) ++faults;
    }
    if (!cells.empty() && !CheckLastColumn(*cells.back())) ++faults;
  }
  for (const std::string& duration : tablature.Rows[0]) faults += IsWellWrittenDuration(duration) ? 0 : 1;
  return faults;
}

// An imported tablature passes the check: no empty cell, no faulty one, every duration well written.
TEST(RealFiles, ImportedTablaturesReadBack) {
  for (const auto& file : Files("valid")) {
    for (const std::int32_t wanted : {1, 4, 16}) {
      const ImportedMidi imported = ImportMidiFile(file.string(), wanted);
      EXPECT_GE(imported.Resolution, 1);
      EXPECT_LE(imported.Resolution, wanted);
      EXPECT_GT(imported.Value.ColCount(), 10) << file;
      EXPECT_EQ(Faults(imported.Value), 0) << file << " at " << wanted;
      for (std::size_t col = 0; col < imported.Value.Rows[0].size(); ++col) {
        ASSERT_FALSE(imported.Value.Rows[0][col].empty()) << file << " column " << col;
      }
    }
  }
}

// Damaged and hostile files (many found by the fuzz targets) read as far as they go and import
// without fault, at any resolution asked for.
TEST(RealFiles, DamagedFilesNeverFail) {
  const auto files = Files("invalid");
  EXPECT_FALSE(files.empty());
  for (const auto& file : files) {
    for (const auto& [wanted, bends] : {std::pair{1, BendReading::Read}, {4, BendReading::Read}, {16, BendReading::Read},
                                        {64, BendReading::Read}, {256, BendReading::Read}, {0, BendReading::Read},
                                        {-1, BendReading::Read}, {16, BendReading::Ignore}}) {
      ImportedMidi imported;
      try {
        imported = ImportMidiFile(file.string(), wanted, bends);
      } catch (const std::exception& e) {
        // Only the clear messages of a file without a division, or damaged, are allowed.
        const std::string message = e.what();
        EXPECT_TRUE(message.find("division nulle") != std::string::npos ||
                    message.find("est abîmé (") != std::string::npos)
            << file << ": " << message;
        continue;
      }
      EXPECT_GE(imported.Resolution, 1) << file;
      EXPECT_LE(imported.Value.RowCount(), 17) << file;
      EXPECT_EQ(Faults(imported.Value), 0) << file << " at " << wanted;
    }
  }
}

}  // namespace
}  // namespace sonavel
