#include "app/read_environment.h"

#include <cstdlib>
#include <cstring>

namespace sonavel {
namespace {

// An unset variable and an empty one read alike.
std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

Environment ReadEnvironment() {
  Environment environment;
  environment.Home = Variable("HOME");
  environment.ConfigHome = Variable("XDG_CONFIG_HOME");
  environment.DataHome = Variable("XDG_DATA_HOME");
  environment.CacheHome = Variable("XDG_CACHE_HOME");
  if (const char* path = std::getenv("PATH")) environment.Path = path;
  environment.MidiOut = Variable("SONAVEL_MIDI_OUT");
  environment.SoundFont = Variable("SONAVEL_SOUNDFONT");
  const char* calibration = std::getenv("SONAVEL_CALIBRATION");
  environment.CalibrationAllowed = calibration == nullptr || std::strcmp(calibration, "0") != 0;
  return environment;
}

}  // namespace sonavel
