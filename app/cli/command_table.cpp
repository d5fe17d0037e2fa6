#include <array>

#include "app/cli/commands.h"

namespace sonavel::cli {

namespace {
constexpr std::array Commands = {
    Command{"check", "FICHIER", "vérifie la syntaxe : une ligne par cellule fautive, statut 1 s'il y en a", &RunCheck},
    Command{"dump", "FICHIER [--pythagorean]", "écrit la tablature et ses cellules analysées en JSON", &RunDump},
    Command{"write", "FICHIER [--tempo P] [--instrument N] [--caption TEXTE]",
            "écrit une tablature depuis l'entrée standard : une ligne par rangée, cellules séparées par des tabulations",
            &RunWrite},
    Command{"render", "FICHIER SORTIE.wav [--instrument N] [--pythagorean] [--rate 44100]", "joue la tablature hors temps réel par le synthétiseur intégré calibré dans un fichier WAV 16 bits stéréo", &RunRender},
};
}  // namespace

std::span<const Command> CommandTable() { return Commands; }

}  // namespace sonavel::cli
