#include "tests/live/live_sound.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <thread>

#include "midi/devices/fluidsynth/calibration/fundamental.h"

extern char** environ;

namespace sonavel::live {
namespace fs = std::filesystem;

namespace {

std::uint32_t Little32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
std::uint16_t Little16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    const std::size_t end = std::min(folders.find(':', start), folders.size());
    const fs::path candidate = fs::path(folders.substr(start, end - start)) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// The first sample whose magnitude reaches the fraction of the peak.
std::size_t FirstAbove(const std::vector<float>& samples, float level) {
  for (std::size_t i = 0; i < samples.size(); ++i)
    if (std::abs(samples[i]) >= level) return i;
  return samples.size();
}

float Peak(const std::vector<float>& samples) {
  float peak = 0.0f;
  for (float s : samples) peak = std::max(peak, std::abs(s));
  return peak;
}

double Rms(const std::vector<float>& samples, std::size_t from, std::size_t to) {
  to = std::min(to, samples.size());
  if (from >= to) return 0.0;
  double sum = 0.0;
  for (std::size_t i = from; i < to; ++i) sum += double(samples[i]) * samples[i];
  return std::sqrt(sum / double(to - from));
}

// The amplitude of the component at hz around frames from, from + step, … before to: a
// Hann-windowed Fourier sum of 80 ms centred on the frame, narrow enough (25 Hz either side) to leave
// out the neighbouring notes of a line.
std::vector<double> Envelope(const std::vector<float>& x, double rate, double hz, std::ptrdiff_t from,
                             std::ptrdiff_t to, std::ptrdiff_t step) {
  const std::ptrdiff_t half = std::ptrdiff_t(0.040 * rate);
  std::vector<double> c(std::size_t(2 * half + 1)), s(std::size_t(2 * half + 1));
  for (std::ptrdiff_t i = -half; i <= half; ++i) {
    const double w = 0.5 + 0.5 * std::cos(std::numbers::pi * double(i) / double(half + 1));
    c[std::size_t(i + half)] = w * std::cos(2 * std::numbers::pi * hz * double(i) / rate);
    s[std::size_t(i + half)] = w * std::sin(2 * std::numbers::pi * hz * double(i) / rate);
  }
  std::vector<double> envelope;
  for (std::ptrdiff_t n = from; n < to; n += step) {
    double re = 0.0, im = 0.0;
    for (std::ptrdiff_t i = -half; i <= half; ++i) {
      const std::ptrdiff_t k = n + i;
      const double v = (k >= 0 && k < std::ptrdiff_t(x.size())) ? x[std::size_t(k)] : 0.0;
      re += v * c[std::size_t(i + half)];
      im += v * s[std::size_t(i + half)];
    }
    envelope.push_back(std::hypot(re, im));
  }
  return envelope;
}

// Pearson's correlation of a and b[at, at + a.size()).
double Correlation(const std::vector<double>& a, const std::vector<double>& b, std::size_t at) {
  const double n = double(a.size());
  double sa = 0.0, sb = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    sa += a[i];
    sb += b[at + i];
  }
  double ab = 0.0, aa = 0.0, bb = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double da = a[i] - sa / n, db = b[at + i] - sb / n;
    ab += da * db;
    aa += da * da;
    bb += db * db;
  }
  return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : -1.0;
}

// The live sound's lag, in frames, at which the rise of the note's own partial (from 60 ms before
// its onset to 160 ms after) has the shape it has in the rendered sound, searched within 40 ms of
// expected. The partial rises the same way in both sounds, whatever the reverberation and chorus,
// whose slow modulation runs on from the synthesizer's start and makes the waveforms differ: a
// waveform's correlation then takes the same partial a period later as well.
double RiseLag(const Sound& live, const Sound& rendered, double hz, std::ptrdiff_t onset, double expected) {
  const double rate = rendered.Rate;
  const std::ptrdiff_t step = 8, before = std::ptrdiff_t(0.060 * rate), after = std::ptrdiff_t(0.160 * rate);
  const std::ptrdiff_t reach = std::ptrdiff_t(0.040 * rate) / step * step;
  const std::vector<double> r = Envelope(rendered.Samples, rate, hz, onset - before, onset + after, step);
  const std::ptrdiff_t start = onset + std::ptrdiff_t(std::llround(expected)) - reach;
  const std::vector<double> l = Envelope(live.Samples, rate, hz, start - before, start + 2 * reach + after, step);
  std::vector<double> score;
  for (std::size_t at = 0; at + r.size() <= l.size(); ++at) score.push_back(Correlation(r, l, at));
  const std::size_t best = std::size_t(std::max_element(score.begin(), score.end()) - score.begin());
  double fraction = 0.0;
  if (best > 0 && best + 1 < score.size()) {
    const double a = score[best - 1], b = score[best], c = score[best + 1];
    const double curvature = a - 2 * b + c;
    if (curvature < 0.0) fraction = 0.5 * (a - c) / curvature;
  }
  return double(start - onset) + (double(best) + fraction) * double(step);
}

}  // namespace

std::optional<Sound> ReadWav(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return std::nullopt;
  int channels = 0, bits = 0;
  double rate = 0.0;
  std::size_t pos = 12;
  while (pos + 8 <= bytes.size()) {
    const std::string id = bytes.substr(pos, 4);
    const std::size_t size = Little32(data + pos + 4);
    const std::size_t body = pos + 8;
    if (id == "fmt " && body + 16 <= bytes.size()) {
      channels = Little16(data + body + 2);
      rate = Little32(data + body + 4);
      bits = Little16(data + body + 14);
    } else if (id == "data") {
      if (bits != 16 || channels < 1) return std::nullopt;
      Sound sound;
      sound.Rate = rate;
      const std::size_t frames = std::min(size, bytes.size() - body) / (2 * std::size_t(channels));
      sound.Samples.resize(frames);
      for (std::size_t f = 0; f < frames; ++f) {
        double sum = 0.0;
        for (int c = 0; c < channels; ++c)
          sum += std::int16_t(Little16(data + body + 2 * (f * channels + c))) / 32768.0;
        sound.Samples[f] = float(sum / channels);
      }
      return sound;
    }
    pos = body + size + (size & 1);
  }
  return std::nullopt;
}

Sound ReadRawStereoFloat(const fs::path& path, double rate) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  Sound sound;
  sound.Rate = rate;
  const std::size_t frames = bytes.size() / (2 * sizeof(float));
  sound.Samples.resize(frames);
  for (std::size_t f = 0; f < frames; ++f) {
    float pair[2];
    std::memcpy(pair, bytes.data() + f * sizeof pair, sizeof pair);
    sound.Samples[f] = 0.5f * (pair[0] + pair[1]);
  }
  return sound;
}

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
             const fs::path& output, const fs::path& errors) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    const bool replaced = std::any_of(environment.begin(), environment.end(),
                                      [&](const std::string& s) { return s.compare(0, name.size() + 1, name + "=") == 0; });
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), environment.begin(), environment.end());
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = ::open("/dev/null", O_RDONLY);
    if (out >= 0) ::dup2(out, 1);
    if (err >= 0) ::dup2(err, 2);
    if (in >= 0) ::dup2(in, 0);
    ::execvpe(args[0], args.data(), envp.data());
    ::_exit(127);
  }
}

Child::~Child() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    Wait();
  }
}

int Child::Wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  rusage usage{};
  const pid_t done = ::wait4(pid_, &status, 0, &usage);
  pid_ = -1;
  if (done < 0) return -1;
  cpuSeconds_ = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Child::Interrupt() {
  if (pid_ > 0) ::kill(pid_, SIGINT);
  return Wait();
}

bool HasRealTimeThread(pid_t pid) {
  std::error_code ec;
  for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", ec)) {
    std::ifstream in(task.path() / "stat");
    std::string stat{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The command name may hold spaces: the fields are counted after its closing parenthesis, from
    // the state (field 3); the policy is field 41.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::size_t pos = close + 2;
    for (int field = 3; field < 41 && pos != std::string::npos; ++field) pos = stat.find(' ', pos) + 1;
    if (pos == std::string::npos || pos == 0) continue;
    const int policy = std::atoi(stat.c_str() + pos);
    if (policy == SCHED_FIFO || policy == SCHED_RR) return true;
  }
  return false;
}

PulseServer::PulseServer() {
  if (!OnPath("pulseaudio") || !OnPath("parec")) {
    reason_ = "pulseaudio and parec are not installed (Debian: pulseaudio, pulseaudio-utils)";
    return;
  }
  std::string templ = (fs::temp_directory_path() / "sonavel-pulse-XXXXXX").string();
  if (!::mkdtemp(templ.data())) {
    reason_ = "no temporary folder";
    return;
  }
  folder_ = templ;
  const fs::path socket = folder_ / "native";
  Child server({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
                "--use-pid-file=no", "--log-target=stderr",
                "--load=module-null-sink sink_name=" + std::string(Sink) + " rate=44100",
                "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket.string()},
               {"HOME=" + folder_.string(), "XDG_RUNTIME_DIR=" + folder_.string(), "XDG_CONFIG_HOME=" + (folder_ / "config").string(),
                "PULSE_RUNTIME_PATH=" + (folder_ / "runtime").string(), "DISPLAY="},
               "/dev/null", folder_ / "server.log");
  // The server goes on after this object; its process is ours to stop.
  pid_ = server.Release();
  for (int i = 0; i < 100 && !fs::exists(socket); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!fs::exists(socket)) {
    std::ifstream log(folder_ / "server.log");
    reason_ = "the PulseAudio server did not start: " +
              std::string(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()).substr(0, 400);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

PulseServer::~PulseServer() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 40; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  std::error_code ec;
  if (!folder_.empty()) fs::remove_all(folder_, ec);
}

std::vector<std::string> PulseServer::ClientEnvironment() const {
  return {"PULSE_SERVER=unix:" + (folder_ / "native").string(), "XDG_RUNTIME_DIR=" + folder_.string(),
          "PULSE_RUNTIME_PATH=" + (folder_ / "runtime").string()};
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * double(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

Comparison Compare(const Sound& live, const Sound& rendered, std::span<const Note> notes, double lastSec) {
  std::vector<double> onsetsSec;
  for (const Note& note : notes) onsetsSec.push_back(note.OnsetSec);
  Comparison result;
  const double rate = rendered.Rate;
  result.LivePeak = Peak(live.Samples);
  result.RenderedPeak = Peak(rendered.Samples);
  if (onsetsSec.empty() || result.LivePeak <= 0.0 || result.RenderedPeak <= 0.0) return result;
  const auto toFrame = [rate](double sec) { return std::ptrdiff_t(std::llround(sec * rate)); };

  // The coarse offset from where each sound begins, then each note's own by correlation around it.
  const std::ptrdiff_t liveStart = std::ptrdiff_t(FirstAbove(live.Samples, 0.02f * float(result.LivePeak)));
  const std::ptrdiff_t renderedStart =
      std::ptrdiff_t(FirstAbove(rendered.Samples, 0.02f * float(result.RenderedPeak)));
  // Each note's own pitch in the rendered sound: the partial whose rise marks its onset.
  const auto middleOf = [&](std::size_t k) {
    const double end = k + 1 < onsetsSec.size() ? onsetsSec[k + 1] : lastSec;
    const double duration = end - onsetsSec[k];
    return std::pair{toFrame(onsetsSec[k] + 0.25 * duration), toFrame(onsetsSec[k] + 0.9 * duration)};
  };
  const double quarterTone = std::exp2(50.0 / 1200.0);
  const auto pitchOf = [&](const Sound& sound, std::ptrdiff_t from, std::ptrdiff_t to, double hz) {
    return PeakInNarrowBand({sound.Samples.data() + from, std::size_t(to - from)}, rate, hz / quarterTone,
                            hz * quarterTone)
        .Hz;
  };
  std::vector<double> renderedHz;
  for (std::size_t k = 0; k < onsetsSec.size(); ++k) {
    const auto [from, to] = middleOf(k);
    if (to > std::ptrdiff_t(rendered.Samples.size())) return result;
    renderedHz.push_back(pitchOf(rendered, from, to, notes[k].Hz));
  }
  // Each note's onset in the live sound, searched around the one before it.
  std::vector<double> lags;
  double expected = double(liveStart - renderedStart);
  for (std::size_t k = 0; k < onsetsSec.size(); ++k) {
    lags.push_back(RiseLag(live, rendered, notes[k].Hz, toFrame(onsetsSec[k]), expected));
    expected = lags.back();
  }
  if (lags.size() != onsetsSec.size()) return result;
  std::vector<double> lagMs;
  for (double lag : lags) lagMs.push_back(lag * 1000.0 / rate);
  // The constant offset that leaves the smallest largest error: the middle of the range. Each sound
  // places its notes on its own 64-frame grid, so the errors spread over up to two chunks.
  const auto [lowest, highest] = std::minmax_element(lagMs.begin(), lagMs.end());
  result.OffsetMs = 0.5 * (*lowest + *highest);
  for (double ms : lagMs) result.OnsetErrorsMs.push_back(ms - result.OffsetMs);
  const std::size_t n = std::min<std::size_t>(4, result.OnsetErrorsMs.size() / 2);
  if (n > 0) {
    double first = 0.0, last = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      first += result.OnsetErrorsMs[i];
      last += result.OnsetErrorsMs[result.OnsetErrorsMs.size() - 1 - i];
    }
    result.DriftMs = (last - first) / double(n);
  }

  // Gaps: digital silence inside the notes of the recording.
  const std::ptrdiff_t offset = std::ptrdiff_t(std::llround(result.OffsetMs * rate / 1000.0));
  const std::ptrdiff_t soundFrom = std::max<std::ptrdiff_t>(0, toFrame(onsetsSec.front()) + offset + toFrame(0.005));
  const std::ptrdiff_t soundTo =
      std::min<std::ptrdiff_t>(std::ptrdiff_t(live.Samples.size()), toFrame(lastSec - 0.020) + offset);
  std::ptrdiff_t run = 0;
  const auto endOfRun = [&](std::ptrdiff_t end) {
    if (run >= toFrame(0.001)) {
      result.GapsMs.push_back(double(run) * 1000.0 / rate);
      result.GapStartsSec.push_back(double(end - run - offset) / rate - onsetsSec.front());
    }
    run = 0;
  };
  for (std::ptrdiff_t i = soundFrom; i < soundTo; ++i) {
    if (std::abs(live.Samples[std::size_t(i)]) < 1e-6f) {
      ++run;
    } else {
      endOfRun(i);
    }
  }
  endOfRun(soundTo);

  // Pitch and level, note by note, each sound at its own time.
  double liveSum = 0.0, renderedSum = 0.0;
  for (std::size_t k = 0; k < onsetsSec.size(); ++k) {
    const auto [from, to] = middleOf(k);
    const std::ptrdiff_t lag = std::ptrdiff_t(std::llround(lags[k]));
    if (to + lag > std::ptrdiff_t(live.Samples.size()) || from + lag < 0) continue;
    const double rr = Rms(rendered.Samples, std::size_t(from), std::size_t(to));
    const double ll = Rms(live.Samples, std::size_t(from + lag), std::size_t(to + lag));
    renderedSum += rr * rr;
    liveSum += ll * ll;
    const double liveHz = pitchOf(live, from + lag, to + lag, notes[k].Hz);
    if (liveHz > 0.0) result.PitchErrorsCents.push_back(1200.0 * std::log2(liveHz / renderedHz[k]));
  }
  if (liveSum > 0.0 && renderedSum > 0.0) result.LevelDb = 10.0 * std::log10(liveSum / renderedSum);
  result.Found = true;
  return result;
}

}  // namespace sonavel::live
