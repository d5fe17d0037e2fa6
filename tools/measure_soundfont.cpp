// Measures every layer of every key of the melodic programs of a soundfont and writes the file that
// the program reads at start when the soundfont's content matches (data/calibration).
//
//   sonavel-measure-soundfont SOUNDFONT OUTPUT.txt [--programs LIST] [--jobs N]
//                             [--refused-only | --together-only | --all-again] [--every-key]
//
// LIST: programs 0..127 (one less than the General MIDI instrument number) and ranges, in the order
// to measure them, e.g. "19,16,0-127"; every program by default.
//   sonavel-measure-soundfont --report SOUNDFONT FILE.txt
//
// The file is rewritten after each program: an interrupted run resumes where it stopped, measuring
// only the keys the file does not hold yet. --refused-only measures again, in the programs the file
// holds, only the keys it marks refused (made by an older tool, whose estimator refused what this one
// measures), and keeps every key it corrects; the programs done are listed in OUTPUT.txt.refused until
// the run ends, so that an interrupted run resumes there too. --together-only does the same for the
// keys whose layers were moved together (several layers, one figure, not detuned on purpose: an older
// tool moved close layers together where this one makes each exact), listing the programs done in
// OUTPUT.txt.together. --all-again measures every key of the programs listed again (after the measure
// itself changed), listing the programs done in OUTPUT.txt.again. Every program measured has its
// keys agreed zone by zone (one figure for the keys that one sample plays, their median), and the
// zones whose keys disagreed by more than a cent are printed. Since a zone's figure is the median of
// its keys near its root, only those are measured (with the keys that no zone speaks for: fixed
// keys, layers whose zone is not found, keys that sound nothing), and the other keys get their
// zones' figures; --every-key measures every key instead (to compare, or without readable zones). The report lists, per program, the keys
// corrected, those corrected as a whole (layers detuned on purpose), partly corrected and refused,
// with why.
#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "midi/devices/fluidsynth/calibration/calibration_cache.h"
#include "midi/devices/fluidsynth/calibration/key_measurement.h"
#include "midi/devices/fluidsynth/calibration/zone_layers.h"

using namespace sonavel;

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: sonavel-measure-soundfont SOUNDFONT OUTPUT.txt [--programs 19,0-127] [--jobs N] "
               "[--refused-only | --together-only | --all-again] [--every-key]\n"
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

// The keys a run measures again instead of those missing from the file.
enum class Again { Nothing, Refused, Together, All };

// Whether key, as the file holds it, has several layers corrected by one figure, not on purpose.
bool MovedTogether(const KeyError& key) {
  if (key.Refusal != KeyRefusal::None || key.Detuned || key.LayerCount < 2) return false;
  for (int i = 0; i < key.LayerCount; ++i)
    if (!key.Layers[std::size_t(i)].Reliable || key.Layers[std::size_t(i)].Cents != key.Layers[0].Cents) return false;
  return true;
}

// The programs that a --refused-only or --together-only run has done, one number a line.
std::set<int> ReadDone(const std::filesystem::path& file) {
  std::set<int> done;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    int program = -1;
    if (ParseInt(line, program) && program >= 0 && program < 128) done.insert(program);
  }
  return done;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "--report") return Report(argv[2], argv[3]);
  if (argc < 3) return Usage();
  const std::string soundfont = argv[1];
  const std::filesystem::path output = argv[2];
  std::vector<int> order;
  int jobs = std::max(1, int(std::thread::hardware_concurrency()));
  Again again = Again::Nothing;
  std::vector<std::string_view> options(argv + 3, argv + argc);
  for (const auto& [flag, mode] : {std::pair{"--refused-only", Again::Refused}, std::pair{"--together-only", Again::Together},
                                   std::pair{"--all-again", Again::All}}) {
    const auto found = std::find(options.begin(), options.end(), flag);
    if (found == options.end()) continue;
    if (again != Again::Nothing) return Usage();
    again = mode;
    options.erase(found);
  }
  const bool measureAgain = again != Again::Nothing;
  bool everyKey = false;
  if (const auto found = std::find(options.begin(), options.end(), "--every-key"); found != options.end()) {
    everyKey = true;
    options.erase(found);
  }
  if (options.size() % 2 != 0) return Usage();
  for (std::size_t i = 0; i + 1 < options.size(); i += 2) {
    const std::string_view option = options[i], value = options[i + 1];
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
  const auto identity = SoundfontIdentity::Of(soundfont);
  if (!identity) {
    std::fprintf(stderr, "cannot read %s\n", soundfont.c_str());
    return 1;
  }
  // Resume: the keys already in the output are kept.
  const auto loaded = LoadCalibrationFile(output, *identity);
  if (measureAgain && loaded.State != CalibrationFileState::Loaded) {
    std::fprintf(stderr, "%s does not hold measurements of %s\n", output.string().c_str(), soundfont.c_str());
    return 1;
  }
  ProgramTable table = loaded.Programs;
  const auto doneFile = std::filesystem::path(
      output.string() + (again == Again::Together ? ".together" : again == Again::All ? ".again" : ".refused"));
  const auto done = measureAgain ? ReadDone(doneFile) : std::set<int>();
  if (order.empty())
    for (int p = 0; p < 128; ++p) order.push_back(p);
  struct Todo {
    int Program;
    std::array<bool, 128> Keys;
  };
  std::vector<Todo> todo;
  std::array<bool, 128> listed{};
  std::size_t keyCount = 0;
  for (int p : order) {
    if (listed[std::size_t(p)]) continue;
    listed[std::size_t(p)] = true;
    const auto& known = table[std::size_t(p)];
    if (measureAgain && ((!known && again != Again::All) || done.count(p) != 0)) continue;
    Todo item{p, {}};
    int count = 0;
    for (std::size_t k = 0; k < 128; ++k) {
      const bool measured = known && known->Keys[k].Measured();
      switch (again) {
        case Again::Nothing: item.Keys[k] = !measured; break;
        case Again::Refused: item.Keys[k] = measured && known->Keys[k].Refusal != KeyRefusal::None; break;
        case Again::Together: item.Keys[k] = measured && MovedTogether(known->Keys[k]); break;
        case Again::All: item.Keys[k] = true; break;
      }
      count += item.Keys[k] ? 1 : 0;
    }
    if (count == 0 && !measureAgain) continue;
    keyCount += std::size_t(count);
    todo.push_back(item);
  }
  std::printf("soundfont %s (content %s), at most %zu keys of %zu programs to measure%s on %d threads\n",
              soundfont.c_str(), identity->Name().c_str(), keyCount, todo.size(),
              measureAgain ? " again" : "", jobs);
  std::fflush(stdout);
  std::mutex mutex;
  std::atomic<std::size_t> next{0};
  bool failed = false;
  std::string zonesError;
  const auto zones = SampleZones::Read(soundfont, &zonesError);
  if (!zones) std::fprintf(stderr, "zones of %s not read (%s): each key keeps its own figure\n", soundfont.c_str(), zonesError.c_str());
  const auto work = [&] {
    OfflineFluid synth(soundfont, 44100.0, false, OfflineFluid::Samples::OnDemand);
    if (!synth.Ok()) {
      std::lock_guard lock(mutex);
      failed = true;
      return;
    }
    for (std::size_t i = next++; i < todo.size(); i = next++) {
      const int program = todo[i].Program;
      ProgramErrors measured;
      {
        std::lock_guard lock(mutex);
        if (table[std::size_t(program)] && again != Again::All) measured = *table[std::size_t(program)];
      }
      KeyZones keyZones;
      std::array<bool, 128> complete{};
      if (zones) {
        for (int key = 0; key < 128; ++key) {
          bool whole = false;
          keyZones[std::size_t(key)] = ZonesOfKey(synth, *zones, program, key, &whole);
          complete[std::size_t(key)] = whole;
        }
      }
      // The keys near their zones' roots, and what no zone speaks for; a refusal among them lets the
      // next keys of its zone in. A run that only repairs some keys measures those.
      const bool selective = zones && !everyKey && (again == Again::All || again == Again::Nothing);
      int keysMeasured = 0;
      std::array<bool, 128> struck{};
      for (auto wanted = selective ? KeysStillToMeasure(measured, keyZones, complete) : todo[i].Keys;;
           wanted = KeysStillToMeasure(measured, keyZones, complete)) {
        int count = 0;
        for (int key = 0; key < 128; ++key)
          if (wanted[std::size_t(key)] && !struck[std::size_t(key)]) {
            struck[std::size_t(key)] = true;
            measured.Keys[std::size_t(key)] = MeasureKey(synth, program, key);
            ++count;
          }
        keysMeasured += count;
        if (!selective || count == 0) break;
      }
      std::vector<ZoneReport> disagreeing;
      if (zones) disagreeing = AgreeZones(measured, keyZones, selective);
      auto errors = std::make_shared<const ProgramErrors>(measured);
      std::lock_guard lock(mutex);
      table[std::size_t(program)] = errors;
      if (const Outcome saved = SaveCalibrationFile(output, *identity, table); !saved.Ok()) {
        failed = true;
        std::fprintf(stderr, "%s\n", Text(saved.Failure()).c_str());
      }
      if (measureAgain && !failed) std::ofstream(doneFile, std::ios::app) << program << '\n';
      std::printf("%3d: %s (%d keys measured)\n", program + 1, Summary(*errors).c_str(), keysMeasured);
      for (const auto& zone : disagreeing)
        std::printf("     zone %08x, keys %d-%d (%d measured): %.2f cents apart, agreed on %.2f\n", zone.Zone, zone.FirstKey,
                    zone.LastKey, zone.Keys, zone.SpreadCents, zone.Cents);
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
  if (measureAgain) {
    std::error_code ec;
    std::filesystem::remove(doneFile, ec);
  }
  return 0;
}
