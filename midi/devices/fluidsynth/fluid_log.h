// FluidSynth's own messages, through the program: left alone, the synthesizer prints every one of
// them on stderr, and some come by the million (a full ring buffer when many events share one
// moment). The program keeps the errors a user may need, each once, and counts the rest.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <set>
#include <string>

namespace sonavel {

class FluidLog {
 public:
  // Takes FluidSynth's log over for every level, for as long as it lives: made once, at the start of
  // a program, before any synthesizer.
  explicit FluidLog(std::ostream& out);
  // Gives the log back to FluidSynth, after saying how many messages were kept quiet.
  ~FluidLog();
  FluidLog(const FluidLog&) = delete;
  FluidLog& operator=(const FluidLog&) = delete;

  // One message of FluidSynth at its level (FLUID_PANIC .. FLUID_DBG). Errors and panics are
  // written once each, prefixed "FluidSynth : ", up to MaxShown different texts; warnings, news
  // and debugging are only counted. May be called from the synthesizer's own threads.
  void Receive(int level, const char* message);
  std::uint64_t Quiet() const;

  static constexpr std::size_t MaxShown = 20;

 private:
  std::ostream& out_;
  mutable std::mutex mutex_;
  std::set<std::string> shown_;
  std::uint64_t quiet_ = 0;
};

}  // namespace sonavel
