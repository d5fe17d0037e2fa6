// Standard MIDI Files: export of a large tablature, import of a large file, and the time that
// python3-mido takes merely to parse that same file. Each phase runs in a child process so that its
// peak memory is its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "consort/consort.h"
#include "consort/grid_tablature.h"
#include "consort/memory_grid.h"
#include "consort/midi_import.h"
#include "consort/playback_timer.h"
#include "consort/prompts.h"
#include "midi/recording_backend.h"
#include "midi/smf_reader.h"
#include "midi/smf_writer.h"
#include "midi/tmidi.h"

namespace fs = std::filesystem;
using namespace sonavel;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Voices = 16;
constexpr int Columns = 20000;
// The grids have Voices + 1 rows, because row 0 holds the durations.
constexpr int Notes = 100000;  // 200,000 note events and 100,000 bends

// A seconds value of -1 means no timing arrived: the pipe could not be made, or the child wrote
// nothing. maxRssKb is the child's ru_maxrss, and main divides it by 1024 to print MB.
struct Phase {
  double seconds = -1;
  long maxRssKb = 0;
};

// Runs `work` in a child; the child writes its own timing (seconds) through a pipe.
template <typename Work>
Phase InChild(Work work) {
  // If the pipe cannot be created, the default Phase is returned without running work at all.
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    // The work runs only in the child, so its allocations never count toward the parent or the
    // other phases.
    const double seconds = work();
    (void)!::write(fds[1], &seconds, sizeof seconds);
    // std::_Exit ends the child without atexit handlers or stdio flushing; the child's result
    // leaves only through the pipe or through files.
    std::_Exit(0);
  }
  ::close(fds[1]);
  // If the read gets nothing, seconds keeps its default of -1.
  Phase phase;
  (void)!::read(fds[0], &phase.seconds, sizeof phase.seconds);
  ::close(fds[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  // wait4 reports the reaped child's own resource use, so this peak belongs to that phase alone.
  phase.maxRssKb = usage.ru_maxrss;
  return phase;
}

// The grid cycles five durations in row 0, and voice v in column c takes cells[(c + v) % 10]. The
// clock starts only after the grid and consort are built, so the figure covers creating the
// writer, exporting and saving.
double Export(const fs::path& out) {
  const char* durations[] = {"1", "1/2", "1/3", "3/4", "2"};
  const char* cells[] = {"A3", "C3+1", "=", "E3-1", "S", "G3#~", "G3#+1", "D4b", "=", "F3"};
  MemoryGrid grid(Columns, Voices + 1);
  for (int c = 0; c < Columns; ++c) {
    grid.SetCell(c, 0, durations[c % 5]);
    for (int v = 1; v <= Voices; ++v) grid.SetCell(c, v, cells[(c + v) % 10]);
  }
  TMidi midi(std::make_unique<RecordingBackend>());
  ManualTimer timer;
  ScriptedPrompts prompts;
  TConsort consort(grid, "4/4", 1, timer, midi, prompts);
  const auto start = Clock::now();
  TEnregistreurMidi writer(out.string(), 4, 4, 100);
  consort.ExportMidi(writer, 1);
  writer.SaveToFile();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A file of many short notes on 16 channels, each preceded by its bend.
void MakeLargeFile(const fs::path& path) {
  // The seed 42 makes the file the same on every run. Notes go round channels 1 to 16. About one
  // note in five is preceded by a rest of 0.25 on its channel. Each note gets a value from 0 to
  // 11, one from 1 to 5, 64, a value from -50 to 49, and a length from 0.125 to 0.5.
  TEnregistreurMidi writer(path.string(), 4, 4, 120);
  std::mt19937 random(42);
  for (int ch = 1; ch <= 16; ++ch) writer.SetProgram(ch, 1);
  for (int n = 0; n < Notes; ++n) {
    const int ch = 1 + n % 16;
    if (random() % 5 == 0) writer.WriteRest(ch, 0.25);
    writer.WriteNote(ch, static_cast<std::uint8_t>(random() % 12), static_cast<std::int8_t>(1 + random() % 5), 64,
                     static_cast<double>(random() % 100) - 50.0, static_cast<double>(1 + random() % 4) * 0.125, false);
  }
  writer.SaveToFile();
}

// Only the import and the grid fill are timed. Counting the recorded events with a separate reader
// comes after the clock stops. Inside InChild, the writes to events and columns land in the
// child's memory only.
double Import(const fs::path& path, std::size_t& events, int& columns) {
  const auto start = Clock::now();
  MemoryGrid grid;
  FillGrid(grid, std::move(ImportMidiFile(path.string(), 8).Value.Rows));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  columns = grid.ColCount();
  events = TLecteurMidi(path.string()).NoteList.Count();
  return seconds;
}

// Runs Python on the file and reads the elapsed time it prints. Stderr is discarded. The result is
// -1 when popen fails, when nothing is printed (for example, when mido cannot be imported), or
// when the output is not a number. The unique_ptr calls pclose on every return path.
double MidoParse(const fs::path& path) {
  const std::string command =
      "/usr/bin/python3 -c \"import sys, time, mido; t = time.perf_counter(); mido.MidiFile(sys.argv[1]); "
      "print(time.perf_counter() - t)\" '" + path.string() + "' 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
  if (!pipe) return -1;
  std::array<char, 128> buf{};
  if (!std::fgets(buf.data(), buf.size(), pipe.get())) return -1;
  char* end = nullptr;
  const double seconds = std::strtod(buf.data(), &end);  // Python prints with a '.' whatever the locale
  return end == buf.data() ? -1 : seconds;
}

}  // namespace

int main() {
  // The process id in the name keeps concurrent runs from sharing a directory.
  const fs::path dir = fs::temp_directory_path() / ("sonavel-smf-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path exported = dir / "export.mid";
  const fs::path large = dir / "large.mid";

  const Phase exportPhase = InChild([&] { return Export(exported); });
  std::printf("export  %d voices x %d columns: %.3f s, peak %ld MB, file %.1f MB\n", Voices, Columns,
              exportPhase.seconds, exportPhase.maxRssKb / 1024, static_cast<double>(fs::file_size(exported)) / 1e6);

  // Built in the parent, so generating the file adds to no measured phase.
  MakeLargeFile(large);
  std::size_t events = 0;
  int columns = 0;
  // The counts come back from the child through a small file.
  const fs::path counts = dir / "counts";
  const Phase importPhase = InChild([&] {
    const double s = Import(large, events, columns);
    if (FILE* f = std::fopen(counts.c_str(), "w")) {
      std::fprintf(f, "%zu %d\n", events, columns);
      std::fclose(f);
    }
    return s;
  });
  // If the child never wrote the file, the counts stay at 0. If parsing fails, events is reset to
  // 0.
  if (FILE* f = std::fopen(counts.c_str(), "r")) {
    if (std::fscanf(f, "%zu %d", &events, &columns) != 2) events = 0;
    std::fclose(f);
  }
  // The note and bend counts are printed from the constants, not measured from the file.
  std::printf("import  %zu recorded events (%d note events, %d bends), file %.1f MB: %.3f s, peak %ld MB, %d columns\n",
              events, 2 * Notes, Notes, static_cast<double>(fs::file_size(large)) / 1e6, importPhase.seconds,
              importPhase.maxRssKb / 1024, columns);

  const double mido = MidoParse(large);
  // Any failure of MidoParse returns -1, so this test also separates "not available" from a real
  // time.
  if (mido > 0) {
    std::printf("mido    parse only: %.3f s; mido / our whole import = %.1f (target at least 10)\n", mido,
                mido / importPhase.seconds);
  } else {
    std::printf("mido    not available (/usr/bin/python3 cannot import mido)\n");
  }
  // Removes the temporary directory with both MIDI files and the counts file.
  fs::remove_all(dir);
  return 0;
}
