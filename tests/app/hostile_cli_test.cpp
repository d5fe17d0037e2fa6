// sonavel-cli against careless scripts and hostile inputs: every failure is said in French with
// status 2, and nothing the user had is destroyed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_runner.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using sonavel::testing::Cli;
using sonavel::testing::CliRun;
using sonavel::testing::Quote;
using sonavel::testing::ReadAll;
using sonavel::testing::WriteAll;

class HostileCli : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  void Spit(const std::string& name, const std::string& bytes) const { WriteAll(folder_ / name, bytes); }
  // The names in the folder, leftovers included.
  std::vector<std::string> Names() const { return folder_.Names(); }
  // sonavel-cli with its standard input given by a shell redirection (a folder, a closed one).
  CliRun WithInput(const std::vector<std::string>& args, const std::string& redirection) const {
    return sonavel::testing::RunProgramRedirected(SONAVEL_CLI, args, redirection, Path("err.txt"));
  }

  sonavel::testing::TempFolder folder_{"sonavel-hostile-cli"};
  const fs::path& dir_ = folder_.Path();
};

constexpr const char* Good = "1\t1\nC\tE\n";

// write keeps the file it would replace when there is nothing sound to replace it with.
TEST_F(HostileCli, WriteNeverReplacesAFileWithNothing) {
  const std::string target = Path("air.snv");
  ASSERT_EQ(Cli({"write", target}, Good).Status, 0);
  const std::string before = ReadAll(target);
  struct Case {
    const char* what;
    std::string redirection;  // empty: the input below
    std::string input;
    std::string errStart;
  } cases[] = {
      {"empty input", "", "", "sonavel-cli: l'entrée standard ne contient aucune rangée, "},
      {"a byte-order mark alone", "", "\xEF\xBB\xBF", "sonavel-cli: l'entrée standard ne contient aucune rangée, "},
      {"a folder", "<" + Quote(dir_.string()), "", "sonavel-cli: ne peut lire l'entrée standard : c'est un dossier, "},
      {"closed", "<&-", "", "sonavel-cli: ne peut lire l'entrée standard : entrée fermée, "},
      {"endless zeros", "</dev/zero", "", "sonavel-cli: entrée standard trop grande (plus de 64 Mo), "},
      {"more cells than a reader accepts", "", "1" + std::string(524288, '\t') + "\n",
       "sonavel-cli: Tablature trop grande pour être enregistrée : plus de 524288 cellules, "},
      {"a '<' in a cell", "", "1\t1\nC\t</TD><TD>\n",
       "sonavel-cli: La cellule ne peut être enregistrée (voix 1, colonne 2) : elle contient « < »"},
      {"a caption that ends the caption", "", Good, "sonavel-cli: La ligne de mesure ne peut être enregistrée"},
      {"Latin-1 instead of UTF-8", "", "1\t1\nC\tE\nd\xE9j\xE0\tG\n",
       "sonavel-cli: l'entrée standard n'est pas en UTF-8 (ligne 3), "},
      {"a reference that would read back as a sharp", "", "1\nC&#9839;4\n",
       "sonavel-cli: La cellule ne peut être enregistrée (voix 1, colonne 1) : elle contient « &# »"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"write", target};
    if (std::string(c.what) == "a caption that ends the caption") {
      args.insert(args.end(), {"--caption", "3/4</CAPTION>"});
    }
    const CliRun run = c.redirection.empty() ? Cli(args, c.input) : WithInput(args, c.redirection);
    EXPECT_EQ(run.Status, 2) << c.what;
    EXPECT_EQ(run.Err.rfind(c.errStart, 0), 0u) << c.what << ": " << run.Err;
    EXPECT_EQ(ReadAll(target), before) << c.what;
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"air.snv"});
}

// No command writes its output over one of its own inputs, whatever name leads to it: refused with
// status 2 before anything is made, the input as it was.
TEST_F(HostileCli, NoCommandWritesOverItsOwnInput) {
  const std::string tablature = Path("air.snv");
  ASSERT_EQ(Cli({"write", tablature}, Good).Status, 0);
  ASSERT_EQ(Cli({"export-midi", tablature, Path("air.mid")}).Status, 0);
  fs::create_symlink(tablature, Path("lien.snv"));
  fs::create_hard_link(tablature, Path("dur.snv"));
  fs::create_symlink(Path("air.mid"), Path("lien.mid"));
  const std::string snv = ReadAll(tablature);
  const std::string mid = ReadAll(Path("air.mid"));
  struct Case {
    std::vector<std::string> args;
    std::string output, input;
  } cases[] = {
      {{"export-midi", tablature, tablature}, tablature, tablature},
      {{"export-midi", tablature, Path("lien.snv")}, Path("lien.snv"), tablature},
      {{"scale", Path("lien.snv"), tablature}, tablature, Path("lien.snv")},
      {{"plot", tablature, Path("dur.snv")}, Path("dur.snv"), tablature},
      {{"plot", tablature, Path("./air.snv"), "--lattice", "1"}, Path("./air.snv"), tablature},
      {{"import-midi", Path("air.mid"), Path("lien.mid")}, Path("lien.mid"), Path("air.mid")},
      {{"import-midi", Path("air.mid"), Path("air.mid")}, Path("air.mid"), Path("air.mid")},
#ifdef SONAVEL_CLI_RENDER
      {{"render", tablature, tablature}, tablature, tablature},
      {{"render", tablature, Path("lien.mid"), "--soundfont", Path("air.mid")}, Path("lien.mid"), Path("air.mid")},
#endif
  };
  for (const Case& c : cases) {
    const CliRun run = Cli(c.args);
    EXPECT_EQ(run.Status, 2) << c.args[0] << " " << c.output;
    EXPECT_EQ(run.Err, "sonavel-cli: Ne peut créer le fichier " + c.output + " : c'est le fichier d'entrée " + c.input +
                           ", il serait détruit\n")
        << c.args[0];
  }
  const CliRun fromItself = WithInput({"write", tablature}, "<" + Quote(Path("dur.snv")));
  EXPECT_EQ(fromItself.Status, 2);
  EXPECT_EQ(fromItself.Err, "sonavel-cli: Ne peut créer le fichier " + tablature +
                                " : c'est le fichier lu sur l'entrée standard, il serait détruit\n");
  EXPECT_EQ(ReadAll(tablature), snv);
  EXPECT_EQ(ReadAll(Path("air.mid")), mid);
  EXPECT_EQ(Names(), (std::vector<std::string>{"air.mid", "air.snv", "dur.snv", "lien.mid", "lien.snv"}));
}

// A write error of the standard output is an error of the command, never a silent success.
TEST_F(HostileCli, AnOutputThatCannotBeWrittenIsAnError) {
  const std::string tablature = Path("air.snv");
  ASSERT_EQ(Cli({"write", tablature}, Good).Status, 0);
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"dump", tablature}, {"--help"}, {"--version"}}) {
    const CliRun run = WithInput(args, ">/dev/full");
    EXPECT_EQ(run.Status, 2) << args[0];
    EXPECT_EQ(run.Err, "sonavel-cli: ne peut écrire sur la sortie standard : plus de place sur le disque\n") << args[0];
  }
}

#ifdef SONAVEL_CLI_RENDER
// sonavel-cli started in the background, its error stream kept in a file.
class Background {
 public:
  Background(const std::vector<std::string>& args, const std::string& errPath) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> words{SONAVEL_CLI};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, SONAVEL_CLI, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Background() {
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool Started() const { return pid_ > 0; }
  void Signal(int signal) { ::kill(pid_, signal); }
  // True once the program has its own handler for signal (proc(5): the SigCgt mask of its status),
  // false when it has ended or not by the time given.
  bool Catches(int signal, std::chrono::milliseconds within) const {
    const auto end = std::chrono::steady_clock::now() + within;
    do {
      std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
      for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigCgt:", 0) != 0) continue;
        const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
        if ((mask >> (signal - 1)) & 1) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
    return false;
  }
  // The exit status, or -1 when the program has not ended within the time.
  int Wait(std::chrono::milliseconds within) {
    const auto end = std::chrono::steady_clock::now() + within;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

// Ctrl-C and SIGTERM end a rendering at once, whatever it waits on or computes: a FIFO that no
// program reads, a column of many minutes. Nothing is left behind, the FIFO stays a FIFO.
TEST_F(HostileCli, ARenderingStopsAtOnceOnInterruption) {
  const std::string tablature = Path("air.snv");
  ASSERT_EQ(Cli({"write", tablature}, Good).Status, 0);
  const std::string endless = Path("long.snv");
  ASSERT_EQ(Cli({"write", endless}, "4000\nC\n").Status, 0);
  ASSERT_EQ(::mkfifo(Path("tube").c_str(), 0600), 0);
  // Audio of the long rendering has reached its file: the rendering itself is under way.
  const auto rendering = [this] {
    for (const auto& entry : fs::directory_iterator(dir_)) {
      std::error_code ec;
      if (entry.path().filename().string().rfind(".long.wav", 0) == 0 && fs::file_size(entry.path(), ec) > 4096)
        return true;
    }
    return false;
  };
  const struct {
    const char* what;
    std::vector<std::string> args;
    int signal;
    bool fifo;
  } cases[] = {
      {"a FIFO without a reader", {"render", tablature, Path("tube")}, SIGINT, true},
      {"a FIFO, terminated", {"render", tablature, Path("tube")}, SIGTERM, true},
      {"a column of half an hour", {"render", endless, Path("long.wav")}, SIGINT, false},
  };
  for (const auto& c : cases) {
    Background render(c.args, Path("err.txt"));
    ASSERT_TRUE(render.Started());
    // Generous beside the fraction of a second it takes, so that a loaded machine does not fail it.
    constexpr auto kWithin = std::chrono::seconds(3);
    ASSERT_TRUE(render.Catches(c.signal, std::chrono::seconds(10))) << c.what;
    int status = -1;
    if (c.fifo) {
      // The program may not yet be waiting for a reader when it takes the first signal, which then
      // only marks it interrupted: the user's next Ctrl-C must end the wait.
      const auto end = std::chrono::steady_clock::now() + kWithin;
      do {
        render.Signal(c.signal);
        status = render.Wait(std::chrono::milliseconds(100));
      } while (status < 0 && std::chrono::steady_clock::now() < end);
    } else {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!rendering() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_TRUE(rendering()) << c.what;
      render.Signal(c.signal);
      status = render.Wait(kWithin);
    }
    EXPECT_EQ(status, 2) << c.what;
    const std::string err = ReadAll(Path("err.txt"));
    EXPECT_NE(err.find(" n'a pas été modifié\n"), std::string::npos) << c.what << ": " << err;
    fs::remove(Path("err.txt"));
  }
  EXPECT_TRUE(fs::is_fifo(Path("tube")));
  EXPECT_EQ(Names(), (std::vector<std::string>{"air.snv", "long.snv", "tube"}));
}
#endif

// A stream named as the output is written into: /dev/stdout gives the file on the standard output,
// /dev/null swallows it and stays the device it is.
TEST_F(HostileCli, StreamsAreWrittenIntoNeverReplaced) {
  const CliRun toStdout = Cli({"write", "/dev/stdout"}, Good);
  EXPECT_EQ(toStdout.Status, 0) << toStdout.Err;
  EXPECT_EQ(toStdout.Out.rfind("<HTML>\r\n", 0), 0u);
  const std::string tablature = Path("air.snv");
  ASSERT_EQ(Cli({"write", tablature}, Good).Status, 0);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"write", "/dev/null"}, {"export-midi", tablature, "/dev/null"}}) {
    const CliRun run = Cli(args, Good);
    EXPECT_EQ(run.Status, 0) << args[0] << ": " << run.Err;
  }
  struct stat info {};
  ASSERT_EQ(::stat("/dev/null", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// check reports a file that holds no table at all; a foreign page that holds one is still read.
TEST_F(HostileCli, CheckSaysWhenThereIsNoTableOrTooMuch) {
  Spit("vide.snv", "");
  Spit("lettre.html", "<HTML><BODY>Bonjour</BODY></HTML>");
  Spit("page.html", "<html><body><p>Ma tablature</p><table><tr><th>1</th></tr><tr><td>C</td></tr></table></body></html>");
  struct Case {
    std::string file;
    int status;
    std::string errStart;
  } cases[] = {
      {Path("vide.snv"), 2, "sonavel-cli: Aucune table dans le fichier " + Path("vide.snv")},
      {"/dev/null", 2, "sonavel-cli: Aucune table dans le fichier /dev/null"},
      {Path("lettre.html"), 2, "sonavel-cli: Aucune table dans le fichier "},
      {"/dev/zero", 2, "sonavel-cli: Tablature trop grande pour être lue"},
      {dir_.string(), 2, "sonavel-cli: Ne peut ouvrir le fichier " + dir_.string() + " : c'est un dossier"},
      {Path("page.html"), 0, "Signature introuvable"},
  };
  for (const Case& c : cases) {
    const CliRun run = Cli({"check", c.file});
    EXPECT_EQ(run.Status, c.status) << c.file << ": " << run.Err;
    EXPECT_EQ(run.Err.rfind(c.errStart, 0), 0u) << c.file << ": " << run.Err;
  }
}

// A column longer than a MIDI file can state is refused before any file is made.
TEST_F(HostileCli, AColumnTooLongForAMidiFileIsRefused) {
  const std::string tablature = Path("long.snv");
  ASSERT_EQ(Cli({"write", tablature}, "600000\t1\nC\tE\n").Status, 0);
  const CliRun run = Cli({"export-midi", tablature, Path("long.mid")});
  EXPECT_EQ(run.Status, 2);
  EXPECT_EQ(run.Err.rfind("sonavel-cli: La colonne 1 dure plus longtemps qu'un fichier MIDI ne peut le dire", 0), 0u)
      << run.Err;
  EXPECT_FALSE(fs::exists(Path("long.mid")));
}

// MIDI files whose chunks do not hold together are not imported as if they were whole.
TEST_F(HostileCli, ADamagedMidiFileIsNotImported) {
  // A header, then a track chunk that says it holds far more than the file has.
  const std::string damaged("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\x10\0\0\x90\x3C\x40", 26);
  Spit("abime.mid", damaged);
  const CliRun run = Cli({"import-midi", Path("abime.mid"), Path("abime.snv")});
  EXPECT_EQ(run.Status, 2);
  EXPECT_NE(run.Err.find("est abîmé (un bloc « MTrk » annonce 4096 octets, le fichier n'en a plus que 4, à l'octet 18)"),
            std::string::npos)
      << run.Err;
  EXPECT_FALSE(fs::exists(Path("abime.snv")));
}

}  // namespace
