#include "midi/devices/fluidsynth/calibration/calibration_store.h"

#include "files/file_error.h"
#include "midi/devices/fluidsynth/calibration/key_measurement.h"
#include "midi/devices/fluidsynth/calibration/soundfont_identity_cache.h"
#include "midi/devices/fluidsynth/calibration/zone_layers.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace sonavel {

namespace {

KeySet AllKeys() { return KeySet().set(); }

// Measures keys of program on threads of their own synthesizers, up to one a core; the keys are
// shared out one at a time so that a slow key holds back no other.
std::array<KeyError, 128> MeasureKeys(const std::string& soundfont, int program, const KeySet& keys,
                                      int threads, const std::atomic<bool>& stopping) {
  std::array<KeyError, 128> measured{};
  std::vector<int> order;
  for (int key = 0; key < 128; ++key)
    if (keys.test(std::size_t(key))) order.push_back(key);
  if (order.empty()) return measured;
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    OfflineFluid synth(soundfont, 44100.0, false, OfflineFluid::Samples::OnDemand);
    if (!synth.Ok()) return;
    // A stop cuts the rendering of a key short: what it gives then is no measurement.
    synth.StopWhen(&stopping);
    for (std::size_t i = next++; i < order.size() && !stopping.load(); i = next++) {
      const KeyError error = MeasureKey(synth, program, order[i]);
      if (!stopping.load()) measured[std::size_t(order[i])] = error;
    }
  };
  // A thread loads a whole soundfont of its own: worth it only for a few keys each.
  constexpr int kKeysPerThread = 4;
  const int count = std::clamp(threads, 1, (int(order.size()) + kKeysPerThread - 1) / kKeysPerThread);
  // Every measurement on a thread of its own, at a low priority: measuring while a piece plays must
  // never take the processor from the audio thread (nor from the window).
  std::vector<std::thread> helpers;
  for (int t = 0; t < count; ++t)
    helpers.emplace_back([&work] {
      LowerThisThreadsPriority();
      work();
    });
  for (auto& helper : helpers) helper.join();
  return measured;
}

int Cores() { return std::max(1, int(std::thread::hardware_concurrency())); }

}  // namespace

void LowerThisThreadsPriority() {
  // On Linux the nice value is each thread's own: this one only.
  setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), MeasuringNice);
}

namespace {

}  // namespace

CalibrationStore::CalibrationStore(std::string soundfont, Folders folders)
    : soundfont_(std::move(soundfont)), folders_(std::move(folders)) {
  // Identifying the soundfont may read all of it: never on the caller's thread. The first note
  // waits for the shipped measurements, so they are read at the caller's priority; the thread
  // lowers its own before it measures anything.
  worker_ = std::thread([this] { Work(); });
}

CalibrationStore::~CalibrationStore() {
  Stop();
  if (worker_.joinable()) worker_.join();
}

void CalibrationStore::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    stopping_ = true;
    queue_.clear();
  }
  changed_.notify_all();
}

void CalibrationStore::Identify() {
  // Read whole only the first time, and again when the file changed.
  auto identity = CachedSoundfontIdentity(soundfont_, folders_.Cache);
  LoadedCalibration shipped, cached;
  std::filesystem::path cacheFile;
  std::string notice;
  if (identity) {
    const auto stem = std::filesystem::path(soundfont_).stem().string();
    if (!folders_.Shipped.empty()) {
      const auto file = FindCalibrationFile(folders_.Shipped, *identity);
      shipped = LoadCalibrationFile(file, *identity);
      if (!file.empty() && shipped.State != CalibrationFileState::Loaded)
        notice = "Mesures d'accord livrées illisibles (" + file.string() +
                 ") : chaque instrument sera mesuré à sa première utilisation";
    }
    if (!folders_.Cache.empty()) {
      cacheFile = CacheFileFor(folders_.Cache, stem, *identity);
      // A damaged cache is simply measured again, and so is one an earlier measurement made.
      cached = LoadCalibrationFile(cacheFile, *identity);
      if (!cached.Current) cached = {};
    }
    if (notice.empty() && shipped.State != CalibrationFileState::Loaded)
      notice = "Banque de sons " + soundfont_ +
               " sans mesures d'accord livrées : chaque instrument sera mesuré à sa première utilisation";
  }
  std::lock_guard lock(mutex_);
  identity_ = identity;
  cacheFile_ = cacheFile;
  shipped_ = shipped.State == CalibrationFileState::Loaded;
  notice_ = notice;
  for (std::size_t p = 0; p < 128; ++p) {
    // The cache holds what was measured on this machine beyond the shipped figures.
    if (shipped.Programs[p] && shipped.Programs[p]->MeasuredCount() == 128) {
      known_[p] = shipped.Programs[p];
    } else if (cached.Programs[p] || shipped.Programs[p]) {
      auto merged = std::make_shared<ProgramErrors>();
      for (std::size_t k = 0; k < 128; ++k) {
        if (cached.Programs[p] && cached.Programs[p]->Keys[k].Measured()) merged->Keys[k] = cached.Programs[p]->Keys[k];
        if (shipped.Programs[p] && shipped.Programs[p]->Keys[k].Measured()) merged->Keys[k] = shipped.Programs[p]->Keys[k];
      }
      known_[p] = std::move(merged);
    }
  }
  ready_ = true;
}

void CalibrationStore::WaitReady() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return ready_ || stop_; });
}

bool CalibrationStore::Shipped() const {
  std::lock_guard lock(mutex_);
  return shipped_;
}

std::string CalibrationStore::TakeNotice() {
  std::lock_guard lock(mutex_);
  return std::exchange(notice_, std::string());
}

void CalibrationStore::OnNotice(std::function<void()> listener) {
  std::lock_guard lock(mutex_);
  noticeListener_ = std::move(listener);
}

void CalibrationStore::NoticeWaiting() {
  std::function<void()> listener;
  {
    std::lock_guard lock(mutex_);
    if (notice_.empty()) return;
    listener = noticeListener_;
  }
  if (listener) listener();
}

std::filesystem::path CalibrationStore::CacheFile() const {
  std::lock_guard lock(mutex_);
  return cacheFile_;
}

KeySet CalibrationStore::Missing(int program, const KeySet& keys) const {
  KeySet missing = keys;
  if (const auto& errors = known_[std::size_t(program)])
    for (std::size_t k = 0; k < 128; ++k)
      if (errors->Keys[k].Measured()) missing.reset(k);
  for (const auto& job : queue_)
    if (job.Program == program) missing &= ~job.Keys;
  return missing;
}

bool CalibrationStore::Complete(int program) const {
  if (program < 0 || program > 127) return true;
  std::lock_guard lock(mutex_);
  const auto& errors = known_[std::size_t(program)];
  return errors && errors->MeasuredCount() == 128;
}

void CalibrationStore::Request(int program) {
  if (program < 0 || program > 127) return;
  std::lock_guard lock(mutex_);
  if (stop_) return;
  // Before the files are read, everything is asked for; the worker drops what they hold.
  const KeySet missing = ready_ ? Missing(program, AllKeys()) : AllKeys();
  if (missing.none()) return;
  queue_.push_back({program, missing});
  changed_.notify_all();
}

void CalibrationStore::RequestKeys(int program, const KeySet& keys) {
  if (program < 0 || program > 127) return;
  std::lock_guard lock(mutex_);
  if (stop_) return;
  KeySet missing = keys;
  if (const auto& errors = known_[std::size_t(program)]; errors && ready_)
    for (std::size_t k = 0; k < 128; ++k)
      if (errors->Keys[k].Measured()) missing.reset(k);
  // Keys already asked for urgently wait their turn; those waiting in a whole program (asked for
  // an instant before, by the program change of the same playback) are taken out of it, to go first.
  for (const auto& job : queue_)
    if (job.Program == program && job.Urgent) missing &= ~job.Keys;
  if (missing.none()) return;
  for (auto& job : queue_)
    if (job.Program == program && !job.Urgent) job.Keys &= ~missing;
  queue_.push_front({program, missing, true});
  changed_.notify_all();
}

void CalibrationStore::Provide(int program, ProgramErrors errors) {
  if (program < 0 || program > 127) return;
  {
    std::lock_guard lock(mutex_);
    known_[std::size_t(program)] = std::make_shared<const ProgramErrors>(std::move(errors));
  }
  generation_.fetch_add(1, std::memory_order_acq_rel);
  changed_.notify_all();
}

std::shared_ptr<const ProgramErrors> CalibrationStore::Find(int program) const {
  if (program < 0 || program > 127) return nullptr;
  std::lock_guard lock(mutex_);
  return known_[std::size_t(program)];
}

bool CalibrationStore::TryFind(int program, std::shared_ptr<const ProgramErrors>& errors) const {
  if (program < 0 || program > 127) {
    errors = nullptr;
    return true;
  }
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  errors = known_[std::size_t(program)];
  return true;
}

std::shared_ptr<const ProgramErrors> CalibrationStore::Wait(int program) {
  if (program < 0 || program > 127) return nullptr;
  WaitReady();
  Request(program);
  std::unique_lock lock(mutex_);
  const auto p = std::size_t(program);
  changed_.wait(lock, [&] {
    if (stop_) return true;
    if (known_[p] && known_[p]->MeasuredCount() == 128) return true;
    return std::none_of(queue_.begin(), queue_.end(), [&](const Job& j) { return j.Program == program; }) &&
           !busy_[p];
  });
  return known_[p];
}

int CalibrationStore::MissingKeys(int program, const KeySet& keys) {
  if (program < 0 || program > 127) return 0;
  WaitReady();
  std::lock_guard lock(mutex_);
  if (stop_ || !identity_) return 0;
  KeySet missing = keys;
  if (const auto& errors = known_[std::size_t(program)])
    for (std::size_t k = 0; k < 128; ++k)
      if (errors->Keys[k].Measured()) missing.reset(k);
  return int(missing.count());
}

std::shared_ptr<const ProgramErrors> CalibrationStore::WaitKeys(int program, const KeySet& keys) {
  if (program < 0 || program > 127) return nullptr;
  WaitReady();
  KeySet missing;
  {
    std::lock_guard lock(mutex_);
    if (stop_ || !identity_) return known_[std::size_t(program)];
    missing = keys;
    if (const auto& errors = known_[std::size_t(program)])
      for (std::size_t k = 0; k < 128; ++k)
        if (errors->Keys[k].Measured()) missing.reset(k);
  }
  if (missing.any()) {
    const auto measured = MeasureKeys(soundfont_, program, missing, Cores(), stopping_);
    Merge(program, measured, missing);
    Save();
  }
  return Find(program);
}

void CalibrationStore::Merge(int program, const std::array<KeyError, 128>& measured, const KeySet& keys) {
  int count = 0;
  {
    std::lock_guard lock(mutex_);
    auto merged = known_[std::size_t(program)] ? std::make_shared<ProgramErrors>(*known_[std::size_t(program)])
                                               : std::make_shared<ProgramErrors>();
    for (std::size_t k = 0; k < 128; ++k) {
      if (!keys.test(k) || !measured[k].Measured()) continue;
      merged->Keys[k] = measured[k];
      ++count;
    }
    if (count == 0) return;
    known_[std::size_t(program)] = std::move(merged);
  }
  measuredKeys_ += count;
  generation_.fetch_add(1, std::memory_order_acq_rel);
  changed_.notify_all();
}

void CalibrationStore::AgreeZonesOf(int program, OfflineFluid& synth) {
  std::shared_ptr<const ProgramErrors> whole;
  {
    std::lock_guard lock(mutex_);
    whole = known_[std::size_t(program)];
  }
  if (!whole || whole->MeasuredCount() < 128) return;
  if (!zones_) zones_ = SampleZones::Read(soundfont_);
  if (!*zones_) return;
  KeyZones keyZones;
  for (int key = 0; key < 128; ++key) keyZones[std::size_t(key)] = ZonesOfKey(synth, **zones_, program, key);
  auto agreed = std::make_shared<ProgramErrors>(*whole);
  AgreeZones(*agreed, keyZones);
  {
    std::lock_guard lock(mutex_);
    // Replaced only where nothing changed it meanwhile.
    if (known_[std::size_t(program)] != whole) return;
    known_[std::size_t(program)] = std::move(agreed);
  }
  generation_.fetch_add(1, std::memory_order_acq_rel);
  changed_.notify_all();
}

void CalibrationStore::Save() {
  std::lock_guard saving(saving_);
  ProgramTable snapshot;
  std::filesystem::path file;
  std::optional<SoundfontIdentity> identity;
  {
    std::lock_guard lock(mutex_);
    snapshot = known_;
    file = cacheFile_;
    identity = identity_;
  }
  if (file.empty() || !identity) return;
  const Outcome saved = SaveCalibrationFile(file, *identity, snapshot);
  if (saved.Ok()) return;
  // Said once: the measurements made serve this run all the same, and are made again at the next.
  {
    std::lock_guard lock(mutex_);
    if (saveFailureSaid_) return;
    saveFailureSaid_ = true;
    const std::string said = Text(saved.Failure());
    notice_ = notice_.empty() ? said : notice_ + "\n" + said;
  }
  NoticeWaiting();
}

void CalibrationStore::Work() {
  Identify();
  NoticeWaiting();
  changed_.notify_all();
  generation_.fetch_add(1, std::memory_order_acq_rel);
  // The measuring synthesizer is this thread's own: the one that plays is never touched here. The
  // thread yields to the audio thread of the playing synthesizer (Linux: a nice value per thread).
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
  std::unique_ptr<OfflineFluid> synth;
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      job = queue_.front();
      queue_.pop_front();
      if (!identity_) {
        changed_.notify_all();
        continue;
      }
      if (const auto& errors = known_[std::size_t(job.Program)])
        for (std::size_t k = 0; k < 128; ++k)
          if (errors->Keys[k].Measured()) job.Keys.reset(k);
      if (job.Keys.none()) {
        changed_.notify_all();
        continue;
      }
      busy_[std::size_t(job.Program)] = true;
    }
    if (!synth) synth = std::make_unique<OfflineFluid>(soundfont_, 44100.0, false, OfflineFluid::Samples::OnDemand);
    std::array<KeyError, 128> measured{};
    if (synth->Ok()) {
      // A few keys at a time, so that what is measured is used at once and a request for the keys
      // of a tablature overtakes a whole program.
      int done = 0;
      for (int key = 0; key < 128 && !stopping_; ++key) {
        if (!job.Keys.test(std::size_t(key))) continue;
        measured[std::size_t(key)] = MeasureKey(*synth, job.Program, key);
        if (++done % 8 == 0) {
          Merge(job.Program, measured, job.Keys);
          std::lock_guard lock(mutex_);
          if (!job.Urgent && !queue_.empty() && queue_.front().Urgent) {
            // Urgent keys came: finish them first, then come back to the rest of this program.
            KeySet rest = job.Keys;
            for (int k = 0; k <= key; ++k) rest.reset(std::size_t(k));
            queue_.insert(queue_.begin() + 1, Job{job.Program, rest, false});
            job.Keys &= ~rest;
            break;
          }
        }
      }
    }
    if (stopping_) return;
    Merge(job.Program, measured, job.Keys);
    if (synth->Ok() && !stopping_) AgreeZonesOf(job.Program, *synth);
    {
      std::lock_guard lock(mutex_);
      busy_[std::size_t(job.Program)] = false;
    }
    changed_.notify_all();
    Save();
    // The measuring synthesizer holds a whole copy of the soundfont: let it go when idle.
    bool idle = false;
    {
      std::lock_guard lock(mutex_);
      idle = queue_.empty();
    }
    if (idle) synth.reset();
  }
}

}  // namespace sonavel
