#include "midi/devices/backend_factory.h"

#include "midi/devices/alsa_backend.h"
#include "midi/devices/fluidsynth/fluidsynth_backend.h"
#include "midi/recording_backend.h"

namespace sonavel {
namespace {

constexpr std::string_view kAlsaPrefix = "alsa:";

// The value of the option at argv[i], and how many arguments it took (0 when it is not the option).
int OptionAt(int argc, const char* const* argv, int i, std::string* value) {
  const std::string_view arg = argv[i];
  const std::string_view option = MidiOutOption;
  if (arg == option) {
    if (value) *value = i + 1 < argc ? argv[i + 1] : "";
    return i + 1 < argc ? 2 : 1;
  }
  if (arg.size() > option.size() && arg.substr(0, option.size()) == option && arg[option.size()] == '=') {
    if (value) *value = std::string(arg.substr(option.size() + 1));
    return 1;
  }
  return 0;
}

}  // namespace

bool IsMidiBackendName(std::string_view name) {
  return name == "embedded" || name == "recording" || name == "alsa" || name.substr(0, kAlsaPrefix.size()) == kAlsaPrefix;
}

std::unique_ptr<MidiBackend> MakeMidiBackend(const std::string& name, FluidSynthBackend::Options embedded) {
  if (name == "embedded") return std::make_unique<FluidSynthBackend>(std::move(embedded));
  if (name == "recording") return std::make_unique<RecordingBackend>();
  if (name == "alsa") return std::make_unique<AlsaBackend>("");
  if (name.starts_with(kAlsaPrefix)) return std::make_unique<AlsaBackend>(name.substr(kAlsaPrefix.size()));
  return std::make_unique<RecordingBackend>(/*outputs=*/0);
}

std::string ChosenMidiBackendName(int argc, const char* const* argv, const std::string& environment,
                                  const std::string& setting) {
  std::string chosen;
  bool found = false;
  for (int i = 1; i < argc; ++i) {
    std::string value;
    if (const int taken = OptionAt(argc, argv, i, &value)) {
      chosen = value;  // the last one wins
      found = true;
      i += taken - 1;
    }
  }
  if (found) return chosen;
  if (!environment.empty()) return environment;
  if (!setting.empty()) return setting;
  return DefaultMidiBackendName;
}

std::vector<std::string> ArgsWithoutMidiOut(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    if (i > 0) {
      if (const int taken = OptionAt(argc, argv, i, nullptr)) {
        i += taken - 1;
        continue;
      }
    }
    args.emplace_back(argv[i]);
  }
  return args;
}

}  // namespace sonavel
