// Any bytes read as the settings file: the reader must end, and what it read must be written and
// read back to the very same file, every setting at the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "settings/ini_file.h"
#include "settings/settings.h"

namespace {

bool SameSettings(const sonavel::SonavelSettings& a, const sonavel::SonavelSettings& b) {
  return a.LastFolder == b.LastFolder && a.Instrument == b.Instrument && a.ImportEnabled == b.ImportEnabled &&
         a.MidiOutput == b.MidiOutput && a.SoundFont == b.SoundFont && a.Top == b.Top && a.Left == b.Left &&
         a.Height == b.Height && a.Width == b.Width && a.Installed == b.Installed && a.Toolbar == b.Toolbar &&
         a.SnvExtension == b.SnvExtension && a.Calibration == b.Calibration && a.PitchView == b.PitchView;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const sonavel::IniFile ini = sonavel::IniFile::Parse(text);
  const sonavel::SonavelSettings read = sonavel::ReadSettings(ini, {});
  if (read.Instrument < 0 || read.Instrument > 128) std::abort();
  // Written and read back, nothing changes.
  const std::string written = ini.Text();
  const sonavel::IniFile again = sonavel::IniFile::Parse(written);
  if (again.Text() != written) std::abort();
  if (!SameSettings(sonavel::ReadSettings(again, {}), read)) std::abort();
  // The program's own keys written over it are read back as written.
  sonavel::IniFile updated = ini;
  sonavel::WriteSettings(updated, read);
  if (!SameSettings(sonavel::ReadSettings(sonavel::IniFile::Parse(updated.Text()), {}), read)) std::abort();
  return 0;
}
