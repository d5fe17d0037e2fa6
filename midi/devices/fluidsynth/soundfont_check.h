// Whether a soundfont can be handed to the synthesizer at all. FluidSynth meets a missing, empty,
// foreign or truncated file with English lines (and GLib's) on the error stream, and a FIFO or a
// device would block it or feed it without end: such a file is named and refused before.
#pragma once
#include <cstdint>
#include <string>

#include "files/message.h"

namespace sonavel {

// A SoundFont is one RIFF chunk, whose size field is 32 bits.
inline constexpr std::uint64_t MaxSoundFontBytes = 0xFFFFFFFFull + 8;

// Why the file cannot be a whole SoundFont 2 (or SF3), in French ("fichier ou dossier introuvable",
// "fichier tronqué : ..."); empty when it starts as one and holds every byte its header announces.
// Never blocks: a FIFO or a device is refused without being read.
std::string SoundFontProblem(const std::string& path);

// The reason given when the file looks whole but the synthesizer will not read it.
inline constexpr const char* SoundFontRefusedReason = "le synthétiseur ne sait pas la lire";

// "Ne peut charger la banque de sons FICHIER : RAISON"
inline Message SoundFontUnusable(const std::string& path, const std::string& reason) {
  return {MessageId::SoundFontNotLoadable, {path, reason}};
}
inline std::string SoundFontLoadMessage(const std::string& path, const std::string& reason) {
  return Text(SoundFontUnusable(path, reason));
}

}  // namespace sonavel
