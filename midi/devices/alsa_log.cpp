#include "midi/devices/alsa_log.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <ostream>

namespace sonavel {
namespace {

// The library's handler takes no user data: the stream of the one living AlsaLog is found here.
std::atomic<std::ostream*> alsaOut{nullptr};

extern "C" void ToAlsaLog(const char* file, int line, const char* function, int err, const char* fmt, ...) {
  std::ostream* out = alsaOut.load();
  if (!out) return;
  char text[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  *out << "ALSA : " << (file ? file : "") << ':' << line << " (" << (function ? function : "") << ") " << text;
  if (err != 0) *out << " : " << snd_strerror(err);
  *out << '\n';
}

}  // namespace

AlsaLog::AlsaLog(std::ostream& out) {
  alsaOut.store(&out);
  snd_lib_error_set_handler(&ToAlsaLog);
}

AlsaLog::~AlsaLog() {
  snd_lib_error_set_handler(nullptr);
  alsaOut.store(nullptr);
}

}  // namespace sonavel
