// What the program takes from its environment. The programs read it once, as they start, and hand
// it down as this plain value: nothing below them reads a variable itself, so that every layer can
// be given any environment (a test, a second window) without touching the process's own.
#pragma once
#include <string>

namespace sonavel {

struct Environment {
  std::string Home;        // HOME
  std::string ConfigHome;  // XDG_CONFIG_HOME
  std::string DataHome;    // XDG_DATA_HOME
  std::string CacheHome;   // XDG_CACHE_HOME
  // PATH, where the desktop databases' tools are looked for; unset, the system's own folders.
  std::string Path = "/usr/bin:/bin";
  std::string MidiOut;    // SONAVEL_MIDI_OUT: the MIDI output unless the command line names one
  std::string SoundFont;  // SONAVEL_SOUNDFONT: the soundfont unless the command line names one
  // SONAVEL_CALIBRATION=0 turns the embedded synthesizer's tuning correction off, whatever the
  // settings say.
  bool CalibrationAllowed = true;

  // Where the settings folder lies: $XDG_CONFIG_HOME when absolute, else ~/.config, else the
  // temporary folder.
  std::string ConfigFolder() const;
  // Where the user's desktop data lies: $XDG_DATA_HOME when absolute, else ~/.local/share, else a
  // folder of the temporary one.
  std::string UserDataFolder() const;
  // Where the measurements are cached: $XDG_CACHE_HOME/sonavel when absolute, else
  // ~/.cache/sonavel when HOME is absolute; empty (kept in memory only) when neither is known.
  std::string CacheFolder() const;
};

}  // namespace sonavel
