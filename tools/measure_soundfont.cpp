// Measures every layer of every key of the melodic programs of a soundfont and writes the file that
// the program reads at start when the soundfont's content matches (data/calibration).
//
//   sonavel-measure-soundfont SOUNDFONT OUTPUT.txt [--programs LIST] [--jobs N]
//
// LIST: programs 0..127 (one less than the General MIDI instrument number) and ranges, in the order
// to measure them, e.g. "19,16,0-127"; every program by default.
//   sonavel-measure-soundfont --report SOUNDFONT FILE.txt
//
// The file is rewritten after each program: an interrupted run resumes where it stopped. The report
// lists, per program, the keys corrected, those corrected as a whole (layers detuned on purpose),
// partly corrected and refused, with why.
#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "midi/devices/fluidsynth/calibration/calibration_cache.h"
#include "midi/devices/fluidsynth/calibration/key_measurement.h"

using namespace sonavel;

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: sonavel-measure-soundfont SOUNDFONT OUTPUT.txt [--programs 19,0-127] [--jobs N]\n"
               "       sonavel-measure-soundfont --report SOUNDFONT FILE.txt\n");
  return 2;
}

bool ParseInt(std::string_view text, int& value) {
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && ptr == text.data() + text.size();
}

std::string Summary(const ProgramErrors& errors) {
  int whole = 0, together = 0, partly = 0;
  std::map<std::string, std::vector<int>> refused;
  for (int k = 0; k < 128; ++k) {
    const auto& key = errors.Keys[std::size_t(k)];
    if (!key.Measured()) continue;
    if (key.Reliable && key.Refusal == KeyRefusal::None) {
      ++(key.Detuned ? together : whole);
    } else if (key.Reliable) {
      ++partly;
    } else {
      refused[RefusalName(key.Refusal)].push_back(k);
    }
  }
  std::string text = std::to_string(whole) + " corrected";
  if (together) text += ", " + std::to_string(together) + " detuned layers shifted together";
  if (partly) text += ", " + std::to_string(partly) + " partly";
  for (const auto& [why, keys] : refused) {
    text += "; refused " + why + ": ";
    // Ranges of keys: 0-20 23 ...
    for (std::size_t i = 0; i < keys.size();) {
      std::size_t j = i;
      while (j + 1 < keys.size() && keys[j + 1] == keys[j] + 1) ++j;
      text += std::to_string(keys[i]) + (j > i ? "-" + std::to_string(keys[j]) : "") + (j + 1 < keys.size() ? " " : "");
      i = j + 1;
    }
  }
  return text;
}

int Report(const std::string& soundfont, const std::string& file) {
  const auto identity = SoundfontIdentity::Of(soundfont);
  if (!identity) {
    std::fprintf(stderr, "cannot read %s\n", soundfont.c_str());
    return 1;
  }
  const auto loaded = LoadCalibrationFile(file, *identity);
  if (loaded.State != CalibrationFileState::Loaded) {
    std::fprintf(stderr, "%s does not hold measurements of %s\n", file.c_str(), soundfont.c_str());
    return 1;
  }
  std::printf("GM instrument (program + 1): keys 0-127\n");
  for (int p = 0; p < 128; ++p)
    if (const auto& errors = loaded.Programs[std::size_t(p)])
      std::printf("%3d: %s\n", p + 1, Summary(*errors).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "--report") return Report(argv[2], argv[3]);
  if (argc < 3) return Usage();
  const std::string soundfont = argv[1];
  const std::filesystem::path output = argv[2];
  std::vector<int> order;
  int jobs = std::max(1, int(std::thread::hardware_concurrency()));
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i], value = argv[i + 1];
    if (option == "--programs") {
      for (std::string_view rest = value; !rest.empty();) {
        const auto comma = rest.find(',');
        const auto item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const auto dash = item.find('-');
        int first = -1, last = -1;
        if (dash == std::string_view::npos ? !ParseInt(item, first) || (last = first, false)
                                           : !ParseInt(item.substr(0, dash), first) || !ParseInt(item.substr(dash + 1), last))
          return Usage();
        if (first < 0 || last > 127 || first > last) return Usage();
        for (int p = first; p <= last; ++p) order.push_back(p);
      }
    } else if (option == "--jobs") {
      if (!ParseInt(value, jobs) || jobs < 1 || jobs > 64) return Usage();
    } else {
      return Usage();
    }
  }
  if ((argc - 3) % 2 != 0) return Usage();
  const auto identity = SoundfontIdentity::Of(soundfont);
  if (!identity) {
    std::fprintf(stderr, "cannot read %s\n", soundfont.c_str());
    return 1;
  }
  // Resume: the programs already in the output are kept.
  ProgramTable table = LoadCalibrationFile(output, *identity).Programs;
  if (order.empty())
    for (int p = 0; p < 128; ++p) order.push_back(p);
  std::vector<int> todo;
  std::array<bool, 128> listed{};
  for (int p : order) {
    if (listed[std::size_t(p)]) continue;
    listed[std::size_t(p)] = true;
    if (!table[std::size_t(p)] || table[std::size_t(p)]->MeasuredCount() < 128) todo.push_back(p);
  }
  std::printf("soundfont %s (content %s), %zu programs to measure on %d threads\n", soundfont.c_str(),
              identity->Name().c_str(), todo.size(), jobs);
  std::fflush(stdout);
  std::mutex mutex;
  std::atomic<std::size_t> next{0};
  bool failed = false;
  const auto work = [&] {
    OfflineFluid synth(soundfont, 44100.0, false);
    if (!synth.Ok()) {
      std::lock_guard lock(mutex);
      failed = true;
      return;
    }
    for (std::size_t i = next++; i < todo.size(); i = next++) {
      const int program = todo[i];
      auto errors = std::make_shared<const ProgramErrors>(MeasureProgram(synth, program));
      std::lock_guard lock(mutex);
      table[std::size_t(program)] = errors;
      if (!SaveCalibrationFile(output, *identity, table)) failed = true;
      std::printf("%3d: %s\n", program + 1, Summary(*errors).c_str());
      std::fflush(stdout);
    }
  };
  std::vector<std::thread> threads;
  for (int t = 1; t < jobs; ++t) threads.emplace_back(work);
  work();
  for (auto& thread : threads) thread.join();
  if (failed) {
    std::fprintf(stderr, "cannot load %s or write %s\n", soundfont.c_str(), output.string().c_str());
    return 1;
  }
  return 0;
}
