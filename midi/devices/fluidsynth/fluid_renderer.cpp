#include "midi/devices/fluidsynth/fluid_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "midi/devices/fluidsynth/calibration/calibration_cache.h"
#include "midi/devices/fluidsynth/calibration/calibration_store.h"
#include "midi/devices/fluidsynth/soundfont_check.h"

namespace sonavel {
namespace {

FluidSynthBackend::Options BackendOptions(const FluidWavRenderer::Options& options) {
  FluidSynthBackend::Options o;
  o.SoundFont = options.SoundFont;
  o.Audio = false;
  o.SampleRate = options.SampleRate;
  o.Calibration = options.Calibration;
  o.CalibrationAllowed = options.CalibrationAllowed;
  o.CacheFolder = options.CacheFolder;
  // A file rendered with another soundfont than the one asked for would be taken for it.
  o.FallbackSoundFont.clear();
  return o;
}

}  // namespace

FluidWavRenderer::FluidWavRenderer(const std::filesystem::path& target, Options options)
    : backend_(BackendOptions(options)), wav_(target, options.SampleRate), rate_(options.SampleRate),
      soundFont_(options.SoundFont), cacheFolder_(options.CacheFolder),
      calibration_(options.Calibration && options.CalibrationAllowed) {
  if (const std::string problem = SoundFontProblem(options.SoundFont); !problem.empty()) {
    failure_ = SoundFontUnusable(options.SoundFont, problem);
  }
}

int FluidWavRenderer::OpenDefault() {
  if (opened_) return 0;
  const int result = backend_.OpenDefault();
  if (result != 0 || !backend_.WaitUntilLoaded()) {
    if (!failure_) {
      // A soundfont that would not load says so itself.
      const std::string notice = backend_.TakeNotice();
      failure_ = notice.empty() ? Message{MessageId::SynthNotStarted} : Message{MessageId::Verbatim, {notice}};
    }
    return result != 0 ? result : FluidSynthBackend::NoSynth;
  }
  opened_ = true;
  return 0;
}

bool FluidWavRenderer::WantsKeys() const { return calibration_; }

bool FluidWavRenderer::NeedsMeasurement(int program) const {
  if (!calibration_ || program < 0 || program > 127) return false;
  // Asked on the window's thread: the soundfont is not read through, only its size is taken.
  std::error_code ec;
  const auto size = std::filesystem::file_size(soundFont_, ec);
  if (ec) return false;  // nothing to measure: the soundfont cannot be read
  return !CalibrationFileHoldsProgram(ShippedCalibrationFolder(), size, program, Generations::Any) &&
         (cacheFolder_.empty() ||
          !CalibrationFileHoldsProgram(cacheFolder_, size, program, Generations::CurrentOnly));
}

void FluidWavRenderer::Send(std::uint32_t packed) {
  DrainBacklog();
  backend_.Send(packed);
}

void FluidWavRenderer::SendSysEx(std::span<const std::uint8_t> message) {
  DrainBacklog();
  backend_.SendSysEx(message);
}

void FluidWavRenderer::DrainBacklog() {
  while (opened_ && Ok() && backend_.Backlog() >= FluidSynthBackend::MaxMessagesPerChunk) {
    std::array<float, FluidSynthBackend::ChunkFrames> left{}, right{};
    backend_.Render(left.data(), right.data(), int(left.size()));
    wav_.Write(left.data(), right.data(), left.size());
    frames_ += left.size();
  }
}

bool FluidWavRenderer::Expect(std::int64_t durationUs) {
  if (!Ok()) return false;
  return wav_.Expect(std::uint64_t(std::llround(double(std::max<std::int64_t>(durationUs, 0)) * rate_ / 1e6)));
}

void FluidWavRenderer::RenderUntil(std::int64_t timeUs) {
  if (!opened_ || !Ok() || timeUs <= 0) return;
  // Frames due by timeUs, counted from the start so that rounding never accumulates.
  const auto due = std::uint64_t(std::llround(double(timeUs) * rate_ / 1e6));
  constexpr std::uint64_t kSlice = 4096;
  while (frames_ < due && Ok()) {
    const auto n = std::min(kSlice, due - frames_);
    left_.assign(n, 0.0f);
    right_.assign(n, 0.0f);
    backend_.Render(left_.data(), right_.data(), int(n));
    wav_.Write(left_.data(), right_.data(), n);
    frames_ += n;
  }
}

}  // namespace sonavel
