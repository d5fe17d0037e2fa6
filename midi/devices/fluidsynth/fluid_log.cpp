#include "midi/devices/fluidsynth/fluid_log.h"

#include <fluidsynth.h>
#include <glib.h>

#include <ostream>

namespace sonavel {
namespace {

extern "C" void ToFluidLog(int level, const char* message, void* data) {
  static_cast<FluidLog*>(data)->Receive(level, message ? message : "");
}

// GLib's own complaints, from inside FluidSynth (a damaged sample, a file that ends early), are in
// English and name no file: the program says in French what went wrong, so they are only counted.
extern "C" void ToFluidLogQuietly(const gchar*, GLogLevelFlags, const gchar* message, gpointer data) {
  static_cast<FluidLog*>(data)->Receive(FLUID_DBG, message ? message : "");
}

}  // namespace

FluidLog::FluidLog(std::ostream& out) : out_(out) {
  for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level) fluid_set_log_function(level, ToFluidLog, this);
  g_log_set_default_handler(ToFluidLogQuietly, this);
}

FluidLog::~FluidLog() {
  g_log_set_default_handler(g_log_default_handler, nullptr);
  for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level) fluid_set_log_function(level, fluid_default_log_function, nullptr);
  const std::lock_guard lock(mutex_);
  if (!shown_.empty() && quiet_ > 0) out_ << "FluidSynth : " << quiet_ << " autres messages tus\n";
}

void FluidLog::Receive(int level, const char* message) {
  const std::lock_guard lock(mutex_);
  if (level > FLUID_ERR || shown_.size() >= MaxShown || !shown_.insert(message).second) {
    ++quiet_;
    return;
  }
  out_ << "FluidSynth : " << message << '\n' << std::flush;
}

std::uint64_t FluidLog::Quiet() const {
  const std::lock_guard lock(mutex_);
  return quiet_;
}

}  // namespace sonavel
