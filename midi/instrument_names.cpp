#include "midi/instrument_names.h"

namespace sonavel {
namespace {

constexpr std::string_view Names[128] = {
    // Pianos
    "Piano acoustique", "Piano brillant", "Piano électrique à queue", "Piano bastringue",
    "Piano électrique 1", "Piano électrique 2", "Clavecin", "Clavinet",
    // Percussions chromatiques
    "Célesta", "Glockenspiel", "Boîte à musique", "Vibraphone", "Marimba", "Xylophone",
    "Cloches tubulaires", "Tympanon",
    // Orgues
    "Orgue à tirettes", "Orgue à percussion", "Orgue rock", "Orgue d'église", "Harmonium", "Accordéon",
    "Harmonica", "Bandonéon",
    // Guitares
    "Guitare classique", "Guitare folk", "Guitare électrique jazz", "Guitare électrique son clair",
    "Guitare électrique étouffée", "Guitare saturée", "Guitare avec distorsion", "Harmoniques de guitare",
    // Basses
    "Basse acoustique", "Basse électrique aux doigts", "Basse électrique au médiator", "Basse sans frettes",
    "Basse slap 1", "Basse slap 2", "Basse synthétique 1", "Basse synthétique 2",
    // Cordes
    "Violon", "Alto", "Violoncelle", "Contrebasse", "Cordes en trémolo", "Cordes en pizzicato", "Harpe",
    "Timbales",
    // Ensembles
    "Ensemble de cordes 1", "Ensemble de cordes 2", "Cordes synthétiques 1", "Cordes synthétiques 2",
    "Chœur « aah »", "Voix « ooh »", "Voix synthétique", "Coup d'orchestre",
    // Cuivres
    "Trompette", "Trombone", "Tuba", "Trompette bouchée", "Cor d'harmonie", "Ensemble de cuivres",
    "Cuivres synthétiques 1", "Cuivres synthétiques 2",
    // Anches
    "Saxophone soprano", "Saxophone alto", "Saxophone ténor", "Saxophone baryton", "Hautbois", "Cor anglais",
    "Basson", "Clarinette",
    // Flûtes
    "Piccolo", "Flûte", "Flûte à bec", "Flûte de Pan", "Bouteille soufflée", "Shakuhachi", "Sifflet",
    "Ocarina",
    // Solos synthétiques
    "Solo synthé carré", "Solo synthé dent de scie", "Solo synthé orgue à vapeur", "Solo synthé chiff",
    "Solo synthé charango", "Solo synthé voix", "Solo synthé quintes", "Solo synthé basse et solo",
    // Nappes synthétiques
    "Nappe new age", "Nappe chaude", "Nappe polysynthé", "Nappe chœur", "Nappe archet", "Nappe métallique",
    "Nappe halo", "Nappe balayage",
    // Effets synthétiques
    "Effet pluie", "Effet bande sonore", "Effet cristal", "Effet atmosphère", "Effet brillance",
    "Effet lutins", "Effet échos", "Effet science-fiction",
    // Instruments du monde
    "Sitar", "Banjo", "Shamisen", "Koto", "Kalimba", "Cornemuse", "Violon traditionnel", "Shehnai",
    // Percussions
    "Clochettes", "Agogo", "Steel drum", "Wood-block", "Taiko", "Tom mélodique", "Tambour synthétique",
    "Cymbale inversée",
    // Bruitages
    "Bruit de frettes", "Souffle", "Rivage", "Chant d'oiseau", "Sonnerie de téléphone", "Hélicoptère",
    "Applaudissements", "Coup de feu",
};

}  // namespace

std::string_view InstrumentName(int program) {
  if (program == 0) program = 1;
  if (program < 1 || program > 128) return {};
  return Names[program - 1];
}

}  // namespace sonavel
