// The program's settings: what is kept from one run to the next, in an ini file.
#pragma once
#include <string>

#include "files/message.h"

#include "settings/ini_file.h"

namespace sonavel {

struct SonavelSettings {
  std::string LastFolder;       // "Répertoires" / "Dernier": the open dialog's folder
  int Instrument = 0;           // "Midi" / "instrument", 0..128
  bool ImportEnabled = true;    // "Midi" / "importation": on unless the file turns it off
  std::string MidiOutput;       // "Midi" / "sortie": backend name (embedded, alsa:PORT); empty = default
  std::string SoundFont;        // "Midi" / "banque": the embedded synthesizer's soundfont; empty = default
  std::string Tuning = "bend";  // "Midi" / "accord": how exact pitches reach the output (bend, mpe, mts, mts1)
  int MpeRange = 48;            // "Midi" / "étendue mpe": the MPE member channels' bend range, 1..96 semitones
  int MtsDevice = 127;          // "Midi" / "mts appareil": the tuning messages' device number, 0..127 (127: all)
  double Diapason = 440.0;      // "Midi" / "diapason": A3 in Hz, 380..480 with at most three decimals
  int Top = 175;                // "Fenêtre" / "Haut", "Gauche", "Hauteur", "Largeur"
  int Left = 217;
  int Height = 160;
  int Width = 578;
  // "Fenêtre" / "treillis" and "vue des hauteurs": the parts of a tablature window that the lattice
  // takes of its width and the pitch view of its height, in thousandths, as the user last left them.
  int LatticeShare = 250;
  int PitchShare = 400;
  bool Installed = false;       // "Options" / "installées": the file type was registered once
  bool Toolbar = true;          // "Options" / "Barre d'outils"
  bool SnvExtension = true;     // "Options" / "snv"
  bool Calibration = true;      // "Options" / "calibrage": tuning correction of the embedded synthesizer
  bool PitchView = false;       // "Options" / "hauteurs": the exact pitches and the lattice under the grid
};

// Reads every key; a missing key or a text that is no integer keeps the value already in `defaults`.
SonavelSettings ReadSettings(const IniFile& ini, const SonavelSettings& defaults);
// Writes the keys in their fixed order; "Dernier" only when LastFolder is not empty, "sortie" and
// "banque" when not empty or already in the file.
void WriteSettings(IniFile& ini, const SonavelSettings& settings);

// Where the settings live: an ini file beside the program (a portable copy) when one is there,
// else sonavel/sonavel.ini in configFolder (Environment::ConfigFolder).
std::string SettingsPath(const std::string& programPath, const std::string& configFolder);

// Writes the ini file whole, through a temporary file renamed over it; anything but a regular file
// at the path is left alone. A failure says the path and the system's reason
// (MessageId::SettingsNotWritten).
Outcome SaveIniFile(const IniFile& ini, const std::string& path);

}  // namespace sonavel
