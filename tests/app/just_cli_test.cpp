// sonavel-cli just and import-midi --just, run as a program.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "tests/support/chorale_midi.h"

namespace {

namespace fs = std::filesystem;

using sonavel::testing::Cli;
using sonavel::testing::CliRun;
using sonavel::testing::ReadAll;
using sonavel::testing::WriteAll;

class JustCli : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "sonavel-just-cli-XXXXXX").string();
    dir_ = ::mkdtemp(templ.data());
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  std::string Tablature(const std::string& name, const std::string& table) {
    const CliRun run = Cli({"write", Path(name), "--caption", "C F Rém G C"}, table);
    EXPECT_EQ(run.Status, 0) << run.Err;
    return Path(name);
  }

  fs::path dir_;
};

// C, F, D minor, G, C, every common tone struck again in the same voice.
const char* Pump = "1\t1\t1\t1\t1\nC3\tC3\tD3\tD3\tC3\nE3\tF3\tF3\tG3\tG3\nG3\tA3\tA3\tB3\tC4\n";

bool Holds(const std::string& file, const std::string& row) {
  return ReadAll(file).find(row) != std::string::npos;
}

TEST_F(JustCli, TunesTheWholeTablatureAndSaysHowItWent) {
  const std::string in = Tablature("pump.snv", Pump);
  const CliRun run = Cli({"just", in, Path("libre.snv")});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "10 cellules changées, 15 paires consonantes justes sur 15\n" + Path("libre.snv") + " enregistré\n");
  EXPECT_TRUE(Holds(Path("libre.snv"), "<TR><TD>C3</TD><TD>C3</TD><TD>D3-1</TD><TD>D3-1</TD><TD>C3-1</TD></TR>"));
  EXPECT_TRUE(Holds(Path("libre.snv"), "<TR><TD>G3</TD><TD>A3-1</TD><TD>A3-1</TD><TD>B3-2</TD><TD>C4-1</TD></TR>"));
  // The durations and the measure line are the input's.
  EXPECT_TRUE(Holds(Path("libre.snv"), "<CAPTION ALIGN=TOP>C F R\xE9m G C</CAPTION>\r\n<TR><TH>1</TH><TH>1</TH>"));
  EXPECT_EQ(Cli({"check", Path("libre.snv")}).Status, 0);

  const CliRun fixe = Cli({"just", in, Path("fixe.snv"), "--drift", "fixe"});
  EXPECT_EQ(fixe.Status, 0) << fixe.Err;
  // The last bass comes back to the first one's C.
  const std::string text = ReadAll(Path("fixe.snv"));
  EXPECT_NE(text.find("<TD>C3</TD></TR>"), std::string::npos) << text;
}

TEST_F(JustCli, TunesOnlyTheColumnsAsked) {
  const std::string in = Tablature("three.snv", "1\t1\t1\nC3\tC3\tC3\nE3\tE3\tE3\nG3\tG3\tG3\n");
  const CliRun run = Cli({"just", in, Path("middle.snv"), "--columns", "2-2"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out.substr(0, run.Out.find(',')), "1 cellule changée");
  EXPECT_TRUE(Holds(Path("middle.snv"), "<TR><TD>E3</TD><TD>E3-1</TD><TD>E3</TD></TR>"));
}

TEST_F(JustCli, HeldNotesThatForbidTheReturnAreSaid) {
  const std::string in = Tablature("held.snv", "1\t1\t1\t1\t1\nC3\t=\tD3\t=\tC3\nE3\tF3\t=\tG3\t=\nG3\tA3\t=\tB3\tC4\n");
  const CliRun run = Cli({"just", in, Path("out.snv"), "--drift", "fixe"});
  EXPECT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Out.find("Les notes tenues empêchent la fin de revenir à la hauteur du début"), std::string::npos);
  EXPECT_TRUE(Holds(Path("out.snv"), "<TR><TD>C3</TD><TD>=</TD><TD>D3-1</TD><TD>=</TD><TD>C3-1</TD></TR>"));
}

TEST_F(JustCli, WrongArgumentsWriteNothing) {
  const std::string in = Tablature("pump.snv", Pump);
  const std::string before = ReadAll(in);
  const struct {
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      {{"just", in, in}, ""},
      {{"just", in, Path("o.snv"), "--drift", "lente"}, "libre ou fixe"},
      {{"just", in, Path("o.snv"), "--columns", "0-2"}, "introuvables"},
      {{"just", in, Path("o.snv"), "--columns", "3-2"}, "introuvables"},
      {{"just", in, Path("o.snv"), "--columns", "2-9"}, "introuvables"},
      {{"just", in, Path("o.snv"), "--columns", "x"}, "introuvables"},
      {{"just", Path("none.snv"), Path("o.snv")}, "Ne peut ouvrir le fichier"},
  };
  for (const auto& c : cases) {
    const CliRun run = Cli(c.args);
    EXPECT_EQ(run.Status, 2) << c.args.back();
    EXPECT_NE(run.Err.find(c.said), std::string::npos) << run.Err;
    EXPECT_FALSE(fs::exists(Path("o.snv"))) << c.args.back();
  }
  EXPECT_EQ(ReadAll(in), before);
}

// An equal-tempered file comes in spelled with sharps; --just makes its minor triad pure.
TEST_F(JustCli, ImportThenTune) {
  const std::string tab = Tablature("m.snv", "1\t1\nC3\tC3\nD#3\tE3\nG3\tG3\n");
  ASSERT_EQ(Cli({"export-midi", tab, Path("m.mid")}).Status, 0);
  CliRun run = Cli({"import-midi", Path("m.mid"), Path("plain.snv"), "--no-bends"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(Holds(Path("plain.snv"), "<TD>3D#</TD>")) << ReadAll(Path("plain.snv"));
  run = Cli({"import-midi", Path("m.mid"), Path("just.snv"), "--no-bends", "--just"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Out.find("6 paires consonantes justes sur 6"), std::string::npos) << run.Out;
  const std::string text = ReadAll(Path("just.snv"));
  EXPECT_NE(text.find("<TD>3Eb+1</TD><TD>E-1</TD>"), std::string::npos) << text;
  EXPECT_EQ(Cli({"check", Path("just.snv")}).Status, 0);
}

// The cell texts of a tablature file's rows of notes (the durations' row left out).
std::vector<std::vector<std::string>> NoteRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  for (std::size_t at = text.find("<TR>"); at != std::string::npos; at = text.find("<TR>", at + 4)) {
    const std::string row = text.substr(at, text.find("</TR>", at) - at);
    if (row.find("<TD>") == std::string::npos) continue;
    std::vector<std::string> cells;
    for (std::size_t cell = row.find("<TD>"); cell != std::string::npos; cell = row.find("<TD>", cell + 4)) {
      cells.push_back(row.substr(cell + 4, row.find("</TD>", cell) - cell - 4));
    }
    rows.push_back(cells);
  }
  return rows;
}

// A chorale as a keyboard plays it, from a MIDI file: imported as it is, its thirds are the
// keyboard's and the sharps cannot be pure; imported with --just, every chord is pure, every note on
// its key, the tied notes still held.
TEST_F(JustCli, AnImportedEqualTemperedChoraleComesOutPure) {
  WriteAll(Path("choral.mid"), sonavel::testing::ChoraleMidiFile());
  CliRun run = Cli({"import-midi", Path("choral.mid"), Path("plain.snv")});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const auto plain = NoteRows(ReadAll(Path("plain.snv")));
  ASSERT_EQ(plain.size(), 4u) << ReadAll(Path("plain.snv"));
  EXPECT_NE(sonavel::testing::ChoraleFault(plain), "");

  run = Cli({"import-midi", Path("choral.mid"), Path("just.snv"), "--just"});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Out.find("114 paires consonantes justes sur 114"), std::string::npos) << run.Out;
  const auto tuned = NoteRows(ReadAll(Path("just.snv")));
  EXPECT_EQ(sonavel::testing::ChoraleFault(tuned), "") << ReadAll(Path("just.snv"));
  for (std::size_t v = 0; v < plain.size(); ++v) {
    for (std::size_t c = 0; c < plain[v].size(); ++c) {
      if (plain[v][c] == "=") {
        EXPECT_EQ(tuned[v][c], "=") << "voice " << v << ", column " << c;
      }
    }
  }
  EXPECT_EQ(Cli({"check", Path("just.snv")}).Status, 0);
}

}  // namespace
