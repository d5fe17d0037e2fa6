#include <array>

#include "app/cli/commands.h"

namespace sonavel::cli {

namespace {
constexpr std::array Commands = {
    Command{"check", "FICHIER", "vérifie la syntaxe : une ligne par cellule fautive, statut 1 s'il y en a", &RunCheck},
    Command{"dump", "FICHIER [--pythagorean]",
            "écrit la tablature et ses cellules analysées en JSON (touches et écarts toujours pour la3 = 440 Hz, "
            "quel que soit le diapason)",
            &RunDump},
    Command{"write", "FICHIER [--tempo P] [--instrument N] [--caption TEXTE]",
            "écrit une tablature depuis l'entrée standard : une ligne par rangée, cellules séparées "
            "par des tabulations (mesure 4/4, tempo 120, instrument 0 par défaut)",
            &RunWrite},
    Command{"export-midi",
            "FICHIER SORTIE.mid [--instrument N] [--pythagorean] [--tuning bend|mpe|mts|mts1] [--diapason HZ] [--yes]",
            "exporte la tablature en fichier MIDI, les hauteurs exactes par pitch bend (bend), en zone MPE (mpe) "
            "ou par le MIDI Tuning Standard (mts : un canal par voix ; mts1 : un seul canal) ; le diapason "
            "(la3 en Hz, 440 par défaut) déplace toutes les hauteurs, et une note déplacée de plus d'un "
            "demi-ton change de touche ; sans --yes, une tablature fautive est refusée (statut 1)",
            &RunExportMidi},
    Command{"import-midi", "FICHIER.mid SORTIE.snv [--resolution 1|2|4|...|256] [--no-bends] [--just]",
            "importe un fichier MIDI en tablature (résolution en colonnes par noire) et écrit la résolution "
            "utilisée ; les inflexions de hauteur (pitch bend) sont lues sauf avec --no-bends ; avec --just, "
            "la tablature importée est accordée juste",
            &RunImportMidi},
    Command{"scale", "FICHIER SORTIE.scl|.kbm|.tun|.syx [--pythagorean] [--diapason HZ]",
            "enregistre la gamme de la tablature : ses hauteurs exactes ramenées dans l'octave au-dessus de "
            "la note la plus grave de la première colonne qui sonne, en gamme Scala (.scl), en "
            "correspondance de clavier Scala (.kbm), en accord AnaMark (.tun) ou en vidage d'accord MTS "
            "(.syx) ; les trois derniers mettent le 1/1 sur la touche 60 à sa fréquence exacte",
            &RunScale},
    Command{"plot", "FICHIER SORTIE.svg|SORTIE.png [--pythagorean] [--lattice COLONNE]",
            "dessine la hauteur exacte de chaque note au fil des colonnes (cents au-dessus du do 0 tempéré) "
            "en image SVG, ou PNG quand le nom finit par .png (version avec Qt) ; avec --lattice, le "
            "treillis des quintes et des tierces des notes de la colonne",
            &RunPlot},
    Command{"just", "FICHIER SORTIE.snv [--columns A-B] [--drift libre|fixe]",
            "accorde juste : réécrit les hauteurs des notes (lettre, dièses et bémols, commas, chiffre "
            "d'octave) pour que les accords sonnent purs, les notes communes et le niveau gardés (dérive "
            "libre par défaut ; fixe : la fin revient à la hauteur du début)",
            &RunJust},
    Command{"score", "FICHIER SORTIE.musicxml [--pythagorean] [--title TEXTE] [--yes]",
            "exporte la partition en MusicXML : une partie par voix, chaque note à sa hauteur exacte (altération "
            "décimale) avec son accidentel de Helmholtz-Ellis (flèches d'un à trois commas) ; les durées qui "
            "ne sont pas en puissances de deux en nolets (m notes dans le temps de n, n la plus grande puissance "
            "de deux sous m) ; sans --yes, une tablature fautive est refusée (statut 1)",
            &RunScore},
#ifdef SONAVEL_CLI_PLAY
    Command{"play",
            "FICHIER [--midi-out NOM] [--tempo P] [--instrument N] [--glissando N] [--pythagorean] "
            "[--soundfont FICHIER] [--tuning bend|mpe|mts|mts1] [--diapason HZ]",
            "joue la tablature en temps réel sur la sortie MIDI (embedded par défaut, alsa:PORT, recording)",
            nullptr, &RunPlay},
    Command{"render", "FICHIER SORTIE.wav [--instrument N] [--pythagorean] [--rate 44100] [--soundfont FICHIER] [--diapason HZ]", "joue la tablature hors temps réel par le synthétiseur intégré calibré dans un fichier WAV 16 bits stéréo", nullptr, &RunRender},
#endif
};
}  // namespace

std::span<const Command> CommandTable() { return Commands; }

}  // namespace sonavel::cli
