// What a listener hears of a live play, measured against the rendered file of the same tablature:
// a private PulseAudio server with a null sink, its monitor recorded while the program plays, and the
// comparison of the two sounds (gaps, onsets, pitches, level). Used by the live-sound test and the
// live-sound benchmark.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace sonavel::live {

// Mono sound at its rate.
struct Sound {
  std::vector<float> Samples;
  double Rate = 44100.0;
};

// A 16-bit PCM WAV file as the renderer writes it, its channels mixed; nothing when unreadable.
std::optional<Sound> ReadWav(const std::filesystem::path& path);
// Raw interleaved 32-bit float stereo, as parec records it.
Sound ReadRawStereoFloat(const std::filesystem::path& path, double rate);

// A PulseAudio server of its own: a runtime folder, a null sink "sonavel_live" at 44.1 kHz, no
// other client; stopped and its folder removed when destroyed.
class PulseServer {
 public:
  PulseServer();
  ~PulseServer();
  PulseServer(const PulseServer&) = delete;
  PulseServer& operator=(const PulseServer&) = delete;

  // False, with the reason, when no server could be started here.
  bool Running() const { return pid_ > 0; }
  const std::string& Reason() const { return reason_; }
  // The environment that sends a client to this server ("PULSE_SERVER=… XDG_RUNTIME_DIR=…").
  std::vector<std::string> ClientEnvironment() const;
  pid_t Pid() const { return pid_; }
  static constexpr const char* Sink = "sonavel_live";

 private:
  std::filesystem::path folder_;
  pid_t pid_ = -1;
  std::string reason_;
};

// A child process with its own environment additions, its standard output to a file.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
        const std::filesystem::path& output, const std::filesystem::path& errors = "/dev/null");
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t Pid() const { return pid_; }
  // Waits for the end; the exit status, -1 when killed or never started.
  int Wait();
  // SIGINT, then the wait.
  int Interrupt();
  // User and system processor seconds of the ended child (after Wait).
  double CpuSeconds() const { return cpuSeconds_; }
  // Forgets the process, which goes on: the caller stops it.
  pid_t Release() { return std::exchange(pid_, -1); }

 private:
  pid_t pid_ = -1;
  double cpuSeconds_ = 0.0;
};

// The scheduling policy of every thread of a process: true when one of them runs under SCHED_FIFO or
// SCHED_RR.
bool HasRealTimeThread(pid_t pid);

struct Comparison {
  // Runs of digital silence of at least 1 ms inside the sound (the stream ran dry).
  std::vector<double> GapsMs;
  std::vector<double> GapStartsSec;  // where each begins, from the first note's onset
  // Each note's onset in the recording, against the rendered file's, after removing the constant
  // offset that leaves the smallest largest error.
  std::vector<double> OnsetErrorsMs;
  double OffsetMs = 0.0;
  // The first onsets' errors against the last ones': a clock that drifts or settles late.
  double DriftMs = 0.0;
  // Each note's pitch in the recording against the rendered file's.
  std::vector<double> PitchErrorsCents;
  // Root-mean-square level of the recording against the rendered file's, in decibels.
  double LevelDb = 0.0;
  double LivePeak = 0.0;
  double RenderedPeak = 0.0;
  bool Found = false;  // false: no sound in the recording, or no note aligned
};

// A note of the tablature: when it starts in the rendered sound, and about where its fundamental
// lies (its key's frequency will do: the measure looks within a quarter of a tone).
struct Note {
  double OnsetSec = 0.0;
  double Hz = 0.0;
};

// The notes last until the next one starts (the last one until lastSec); the recording holds the
// same notes, later by some unknown offset.
Comparison Compare(const Sound& live, const Sound& rendered, std::span<const Note> notes, double lastSec);

double Percentile(std::vector<double> values, double p);

}  // namespace sonavel::live
