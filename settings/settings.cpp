/*
 * Maps SonavelSettings to and from the keys of an IniFile, then finds and writes the ini file on
 * disk. ReadSettings starts from a copy of the defaults and overwrites each field from its section
 * and key, clamping integers to their ranges. WriteSettings puts each field back as text, in a
 * fixed order, into an IniFile that may already hold other keys. SettingsPath chooses the file,
 * and SaveIniFile writes the IniFile's Text() there.
 */
#include "settings/settings.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "files/atomic_file.h"
#include "files/file_error.h"

namespace sonavel {
namespace fs = std::filesystem;

namespace {
const char* const kFolders = "Répertoires";
const char* const kMidi = "Midi";
const char* const kWindow = "Fenêtre";
const char* const kOptions = "Options";

// A diapason in Hz: a number within 380..480 with at most three decimals; anything else keeps def.
double ReadDiapason(const IniFile& ini, const char* section, const char* key, double def) {
  // An absent key reads as empty and so falls to def below.
  const std::string text = ini.ReadString(section, key, std::string());
  double value = 0.0;
  const char* end = text.data() + text.size();
  // The fixed format accepts no exponent, so "4.4e2" stops at the 'e' and at != end sends it to
  // def.
  const auto [at, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
  const auto dot = text.find('.');
  // "440.125" has 7 - 3 - 1 = 3 decimals and passes; "440.1234" has four and gives def. The
  // negated range test also turns away a NaN, for which every comparison is false.
  if (text.empty() || ec != std::errc() || at != end || (dot != std::string::npos && text.size() - dot - 1 > 3) ||
      !(value >= 380.0 && value <= 480.0)) {
    return def;
  }
  return value;
}

std::string DiapasonText(double hz) {
  char buffer[32];
  // Rounds to the three decimals ReadDiapason accepts and writes the shortest text: 440.0 gives
  // "440", and 432.1234 gives "432.123".
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::round(hz * 1000.0) / 1000.0);
  return ec == std::errc() ? std::string(buffer, end) : std::string("440");
}

int ReadInt32(const IniFile& ini, const char* section, const char* key, int def) {
  const long long v = ini.ReadInt(section, key, def);
  // Clamping before the cast keeps an out-of-range value at the nearest bound: 5000000000 becomes
  // 2147483647 rather than wrapping.
  return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}
}  // namespace

SonavelSettings ReadSettings(const IniFile& ini, const SonavelSettings& defaults) {
  SonavelSettings s = defaults;
  s.LastFolder = ini.ReadString(kFolders, "Dernier", defaults.LastFolder);
  // An out-of-range value goes to the nearest bound, not to the default: instrument 200 reads as
  // 128.
  s.Instrument = std::clamp(ReadInt32(ini, kMidi, "instrument", defaults.Instrument), 0, 128);
  s.ImportEnabled = ini.ReadBool(kMidi, "importation", defaults.ImportEnabled);
  s.MidiOutput = ini.ReadString(kMidi, "sortie", defaults.MidiOutput);
  s.SoundFont = ini.ReadString(kMidi, "banque", defaults.SoundFont);
  s.Tuning = ini.ReadString(kMidi, "accord", defaults.Tuning);
  s.MpeRange = std::clamp(ReadInt32(ini, kMidi, "étendue mpe", defaults.MpeRange), 1, 96);
  s.MtsDevice = std::clamp(ReadInt32(ini, kMidi, "mts appareil", defaults.MtsDevice), 0, 127);
  s.Diapason = ReadDiapason(ini, kMidi, "diapason", defaults.Diapason);
  s.Top = ReadInt32(ini, kWindow, "Haut", defaults.Top);
  s.Left = ReadInt32(ini, kWindow, "Gauche", defaults.Left);
  s.Height = ReadInt32(ini, kWindow, "Hauteur", defaults.Height);
  s.Width = ReadInt32(ini, kWindow, "Largeur", defaults.Width);
  s.LatticeShare = std::clamp(ReadInt32(ini, kWindow, "treillis", defaults.LatticeShare), 0, 1000);
  s.PitchShare = std::clamp(ReadInt32(ini, kWindow, "vue des hauteurs", defaults.PitchShare), 0, 1000);
  s.Installed = ini.ReadBool(kOptions, "installées", defaults.Installed);
  s.Toolbar = ini.ReadBool(kOptions, "Barre d'outils", defaults.Toolbar);
  s.SnvExtension = ini.ReadBool(kOptions, "snv", defaults.SnvExtension);
  s.Calibration = ini.ReadBool(kOptions, "calibrage", defaults.Calibration);
  s.PitchView = ini.ReadBool(kOptions, "hauteurs", defaults.PitchView);
  return s;
}

void WriteSettings(IniFile& ini, const SonavelSettings& s) {
  auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
  // An empty folder writes nothing, so a "Dernier" already in the file keeps its old value.
  if (!s.LastFolder.empty()) ini.Set(kFolders, "Dernier", s.LastFolder);
  ini.Set(kMidi, "instrument", std::to_string(s.Instrument));
  ini.Set(kMidi, "importation", flag(s.ImportEnabled));
  // Empty is the default: the key is left out, unless the file has one to put back to the default.
  if (!s.MidiOutput.empty() || ini.Get(kMidi, "sortie")) ini.Set(kMidi, "sortie", s.MidiOutput);
  if (!s.SoundFont.empty() || ini.Get(kMidi, "banque")) ini.Set(kMidi, "banque", s.SoundFont);
  ini.Set(kMidi, "accord", s.Tuning);
  ini.Set(kMidi, "étendue mpe", std::to_string(s.MpeRange));
  ini.Set(kMidi, "mts appareil", std::to_string(s.MtsDevice));
  ini.Set(kMidi, "diapason", DiapasonText(s.Diapason));
  ini.Set(kWindow, "Haut", std::to_string(s.Top));
  ini.Set(kWindow, "Gauche", std::to_string(s.Left));
  ini.Set(kWindow, "Hauteur", std::to_string(s.Height));
  ini.Set(kWindow, "Largeur", std::to_string(s.Width));
  ini.Set(kWindow, "treillis", std::to_string(s.LatticeShare));
  ini.Set(kWindow, "vue des hauteurs", std::to_string(s.PitchShare));
  ini.Set(kOptions, "Barre d'outils", flag(s.Toolbar));
  ini.Set(kOptions, "snv", flag(s.SnvExtension));
  ini.Set(kOptions, "calibrage", flag(s.Calibration));
  ini.Set(kOptions, "hauteurs", flag(s.PitchView));
}

std::string SettingsPath(const std::string& programPath, const std::string& configFolder) {
  if (!programPath.empty()) {
    // A program at dir/sonavel looks for dir/sonavel.ini.
    fs::path beside = fs::path(programPath).replace_extension(".ini");
    // With the error_code form, a check that fails falls through to the config folder instead of
    // throwing.
    std::error_code ec;
    if (fs::is_regular_file(beside, ec)) return beside.string();
  }
  return (fs::path(configFolder) / "sonavel" / "sonavel.ini").string();
}

Outcome SaveIniFile(const IniFile& ini, const std::string& path) {
  std::error_code ec;
  const fs::path target(path);
  // A folder that cannot be made is said by the write that follows, with its reason.
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  // Only a regular file is replaced: the settings are never written into a FIFO (which would
  // block the program's end) or a device.
  const auto status = fs::status(target, ec);
  // A missing file has status not_found and goes on to the write; any other kind of file is
  // refused with EINVAL as the reason.
  if (fs::exists(status) && !fs::is_regular_file(status)) return Message{MessageId::SettingsNotWritten, {path}, EINVAL};
  if (const Outcome written = WriteWholeFile(path, ini.Text()); !written.Ok())
    return Message{MessageId::SettingsNotWritten, {path}, written.Failure().SystemError};
  return Outcome::Done();
}

}  // namespace sonavel
