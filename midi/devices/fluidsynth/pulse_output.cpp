#include "midi/devices/fluidsynth/pulse_output.h"

#include <pulse/pulseaudio.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace sonavel {

PulseOutput::~PulseOutput() { Stop(); }

void PulseOutput::OnContextState(pa_context*, void* self) {
  pa_threaded_mainloop_signal(static_cast<PulseOutput*>(self)->loop_, 0);
}

void PulseOutput::OnStreamState(pa_stream*, void* self) {
  pa_threaded_mainloop_signal(static_cast<PulseOutput*>(self)->loop_, 0);
}

void PulseOutput::OnWrite(pa_stream*, std::size_t bytes, void* self) { static_cast<PulseOutput*>(self)->Write(bytes); }

void PulseOutput::OnUnderflow(pa_stream*, void* self) {
  static_cast<PulseOutput*>(self)->underflows_.fetch_add(1, std::memory_order_relaxed);
}

bool PulseOutput::Start(double rate, const Buffer& buffer, int priority, Render render) {
  Stop();
  render_ = std::move(render);
  request_ = buffer.RequestFrames;
  priority_ = priority;
  raised_ = false;
  // Room for what the server may ask at once, in whole requests (the synthesizer renders on its own
  // grid of 64 frames, which every request keeps).
  const std::size_t most = std::size_t(buffer.TargetFrames + 2 * buffer.RequestFrames);
  left_.assign(most, 0.0f);
  right_.assign(most, 0.0f);
  interleaved_.assign(2 * most, 0.0f);

  loop_ = pa_threaded_mainloop_new();
  if (!loop_) return false;
  context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Sonavel");
  if (!context_) {
    Stop();
    return false;
  }
  pa_context_set_state_callback(context_, &PulseOutput::OnContextState, this);
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
      pa_threaded_mainloop_start(loop_) < 0) {
    Stop();
    return false;
  }
  // A server that accepts us but never readies our stream (a PipeWire without its session manager
  // links no stream to a sink) must not hold the program: after a while the next output is tried.
  const auto deadline = std::chrono::steady_clock::now() + ConnectionLimit;
  const auto waitALittle = [this, deadline] {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pa_threaded_mainloop_unlock(loop_);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    pa_threaded_mainloop_lock(loop_);
    return true;
  };
  pa_threaded_mainloop_lock(loop_);
  pa_context_state_t state;
  while ((state = pa_context_get_state(context_)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state))
    if (!waitALittle()) break;
  bool playing = false;
  if (state == PA_CONTEXT_READY) {
    const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, std::uint32_t(rate), 2};
    stream_ = pa_stream_new(context_, "Sonavel", &format, nullptr);
    if (stream_) {
      pa_stream_set_state_callback(stream_, &PulseOutput::OnStreamState, this);
      pa_stream_set_write_callback(stream_, &PulseOutput::OnWrite, this);
      pa_stream_set_underflow_callback(stream_, &PulseOutput::OnUnderflow, this);
      pa_buffer_attr attributes{};
      attributes.maxlength = std::uint32_t(-1);
      attributes.tlength = std::uint32_t(buffer.TargetFrames) * 2 * sizeof(float);
      attributes.prebuf = std::uint32_t(-1);
      attributes.minreq = std::uint32_t(buffer.RequestFrames) * 2 * sizeof(float);
      attributes.fragsize = std::uint32_t(-1);
      const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                           PA_STREAM_AUTO_TIMING_UPDATE);
      if (pa_stream_connect_playback(stream_, nullptr, &attributes, flags, nullptr, nullptr) == 0) {
        pa_stream_state_t streamState;
        while ((streamState = pa_stream_get_state(stream_)) != PA_STREAM_READY && PA_STREAM_IS_GOOD(streamState))
          if (!waitALittle()) break;
        playing = streamState == PA_STREAM_READY;
      }
    }
  }
  pa_threaded_mainloop_unlock(loop_);
  if (!playing) Stop();
  return playing;
}

// On the stream's thread, the main loop locked: renders what the server asks for, in whole blocks.
void PulseOutput::Write(std::size_t bytes) {
  if (!raised_) {
    raised_ = true;
    sched_param param{};
    param.sched_priority = priority_;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) realTime_.store(true, std::memory_order_relaxed);
  }
  // Never more than asked: a stream written beyond the server's request can stop being asked at all.
  // The rest of a block is asked again once the server has played a little more.
  const std::size_t asked = std::min(bytes / (2 * sizeof(float)), left_.size());
  const std::size_t frames = asked / Block * Block;
  if (frames == 0) return;
  // The synthesizer mixes into what it is given.
  std::fill_n(left_.begin(), frames, 0.0f);
  std::fill_n(right_.begin(), frames, 0.0f);
  render_(left_.data(), right_.data(), int(frames));
  for (std::size_t i = 0; i < frames; ++i) {
    interleaved_[2 * i] = left_[i];
    interleaved_[2 * i + 1] = right_[i];
  }
  pa_stream_write(stream_, interleaved_.data(), frames * 2 * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
  pa_usec_t latency = 0;
  int negative = 0;
  if (pa_stream_get_latency(stream_, &latency, &negative) == 0)
    latencyUs_.store(negative ? 0 : std::int64_t(latency), std::memory_order_relaxed);
}

void PulseOutput::Stop() {
  if (loop_) pa_threaded_mainloop_stop(loop_);
  if (stream_) {
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
  }
  if (context_) {
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }
  if (loop_) {
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
  }
}

}  // namespace sonavel
