// What the MIDI export asks the user.
#pragma once

namespace sonavel {

inline constexpr const char* ExportFaultsQuestion =
    "La tablature a peut-être des fautes de syntaxe. Enregistrer quand même ?";

// The glide as written in a file: eight bends, 0.05 beat apart, reaching the target 0.4 beat after
// the start of the column; in a shorter column the eight steps share the column.
inline constexpr int GlideSteps = 8;
inline constexpr double GlideBeats = 0.4;

}  // namespace sonavel
