// The embedded synthesizer's own stream to a PulseAudio server (PipeWire desktops serve the same
// protocol through pipewire-pulse). FluidSynth's PulseAudio driver asks the server for a buffer of one
// period and blocks in a write whose data an ordinary thread hands over: at a period short enough
// to play at once the stream ran dry dozens of times a minute, and at a long one it sometimes never
// started at all (a write that waited through the loading of the soundfont). Here the server asks for
// data as it plays (a small request, a buffer of some tens of milliseconds), the synthesizer renders
// it in the stream's own callback thread, raised to real time, and the server says how long our
// sound waits in its buffers.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

typedef struct pa_threaded_mainloop pa_threaded_mainloop;
typedef struct pa_context pa_context;
typedef struct pa_stream pa_stream;

namespace sonavel {

class PulseOutput {
 public:
  // Adds frames to the left and right channels (given silent), a whole number of blocks, as soon as
  // the server has room for them; called on the output's real-time thread.
  using Render = std::function<void(float* left, float* right, int frames)>;

  // The synthesizer renders on its own grid of 64 frames, which every rendering keeps.
  static constexpr std::size_t Block = 64;

  struct Buffer {
    int RequestFrames = 256;  // what the server asks for at most at once: the rendering's step
    int TargetFrames = 3528;  // the buffer the server keeps filled (80 ms at 44.1 kHz)
  };

  PulseOutput() = default;
  ~PulseOutput();
  PulseOutput(const PulseOutput&) = delete;
  PulseOutput& operator=(const PulseOutput&) = delete;

  // The longest a server may take to accept us and ready our stream.
  static constexpr std::chrono::seconds ConnectionLimit{2};

  // Connects to the server the environment names (PULSE_SERVER), else the user's, and starts a
  // stereo stream at rate; false when no server answers, or the stream cannot play or is not ready
  // within ConnectionLimit. The stream's
  // thread asks for SCHED_FIFO at priority; where it is refused it runs as any thread does.
  bool Start(double rate, const Buffer& buffer, int priority, Render render);
  void Stop();

  // From a frame rendered to its sound leaving the server (its buffer and its sink), as the server
  // last said; 0 before it has.
  std::int64_t LatencyUs() const { return latencyUs_.load(std::memory_order_relaxed); }
  bool RealTime() const { return realTime_.load(std::memory_order_relaxed); }
  // Times the stream ran dry since it started.
  int Underflows() const { return underflows_.load(std::memory_order_relaxed); }

 private:
  static void OnContextState(pa_context* context, void* self);
  static void OnStreamState(pa_stream* stream, void* self);
  static void OnWrite(pa_stream* stream, std::size_t bytes, void* self);
  static void OnUnderflow(pa_stream* stream, void* self);
  void Write(std::size_t bytes);

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  Render render_;
  int request_ = 256;
  int priority_ = 0;
  bool raised_ = false;  // the stream's thread asked for real time (its own, on its first call)
  std::vector<float> left_, right_, interleaved_;
  std::atomic<std::int64_t> latencyUs_{0};
  std::atomic<bool> realTime_{false};
  std::atomic<int> underflows_{0};
};

}  // namespace sonavel
