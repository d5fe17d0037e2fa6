// The ALSA library's own messages ("ALSA lib confmisc.c:...", printed on stderr when an audio driver
// probes a device that is not there), through the program: written to the stream given, which a
// program shows only when asked to be verbose.
#pragma once
#include <iosfwd>

namespace sonavel {

class AlsaLog {
 public:
  // Takes the library's error output over for as long as it lives: one at a time, made at the start
  // of a program, before any audio driver.
  explicit AlsaLog(std::ostream& out);
  // Gives the library its own output back.
  ~AlsaLog();
  AlsaLog(const AlsaLog&) = delete;
  AlsaLog& operator=(const AlsaLog&) = delete;
};

}  // namespace sonavel
