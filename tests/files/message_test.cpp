// The French of every message: the texts the user has always read, word for word.
#include "files/message.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace sonavel {
namespace {

TEST(MessageText, EverySentenceInFrench) {
  const struct {
    Message message;
    const char* text;
  } cases[] = {
      {{MessageId::Verbatim, {"Tel quel"}}, "Tel quel"},
      {{MessageId::OpenFailed, {"a.snv"}, ENOENT}, "Ne peut ouvrir le fichier a.snv : fichier ou dossier introuvable"},
      {{MessageId::CreateFailed, {"a.mid"}}, "Ne peut créer le fichier a.mid"},
      {{MessageId::CreateFailed, {""}, EACCES}, "Ne peut créer le fichier : nom de fichier vide"},
      {{MessageId::SettingsNotWritten, {"/x/sonavel.ini"}, EROFS},
       "Ne peut écrire dans /x/sonavel.ini : système de fichiers en lecture seule"},
      {{MessageId::RegistrationFolder, {"/x/mime/packages"}, ENOTDIR},
       "Erreur de création de la clé /x/mime/packages : un élément du chemin n'est pas un dossier"},
      {{MessageId::RegistrationFile, {"/x/sonavel.desktop"}, ENOSPC},
       "Erreur à définition des données pour '/x/sonavel.desktop' : plus de place sur le disque"},
      {{MessageId::MidiDeltaTooLong},
       "Une note ou un silence dure plus longtemps qu'un fichier MIDI ne peut le dire (268435455 tops, 559240 "
       "noires) : le fichier n'est pas enregistré"},
      {{MessageId::MidiColumnTooLong, {"3"}},
       "La colonne 3 dure plus longtemps qu'un fichier MIDI ne peut le dire (559240 noires au plus) : le fichier "
       "n'est pas enregistré"},
      {{MessageId::NotAnInteger, {"x"}}, "'x' n'est pas une valeur entière correcte"},
      {{MessageId::EmptyScale}, "La tablature ne fait entendre aucune note : elle n'a pas de gamme"},
      {{MessageId::BadSampleRate}, "Fréquence d'échantillonnage invalide"},
      {{MessageId::WavTooLarge}, "Le fichier audio dépasserait 4 Go"},
      {{MessageId::RenderingInterrupted}, "Rendu interrompu"},
      {{MessageId::SoundFontNotLoadable, {"gm.sf2", "fichier vide"}}, "Ne peut charger la banque de sons gm.sf2 : fichier vide"},
      {{MessageId::OverwritesInput, {"a.snv", "b.snv"}},
       "Ne peut créer le fichier a.snv : c'est le fichier d'entrée b.snv, il serait détruit"},
      {{MessageId::OverwritesInput, {"a.snv", ""}},
       "Ne peut créer le fichier a.snv : c'est le fichier lu sur l'entrée standard, il serait détruit"},
      {{MessageId::SynthNotStarted}, "Impossible de démarrer le synthétiseur"},
      {{MessageId::Saved, {"/x/air.wav"}}, "/x/air.wav enregistré"},
      {{MessageId::VoicesNotPlayed, {"18"}},
       "La tablature a 18 voix : seules les 16 premières sont jouées et exportées, une par canal MIDI ; les voix "
       "au-delà de la 16e ne sont pas jouées"},
      {{MessageId::ImportTempoInexact, {"90", "89.55", "134"}},
       "Le tempo du fichier, 90 battements par minute, n'a pas de position exacte : la tablature joue à 89.55 "
       "battements par minute (position 134)"},
      {{MessageId::ImportNotesLeftOut, {"1"}},
       "1 note laissée de côté : une voix joue une note à la fois, un canal qui en joue plusieurs ensemble (ou des "
       "notes trop brèves pour la résolution) n'en garde qu'une par colonne"},
      {{MessageId::ImportNotesLeftOut, {"3"}},
       "3 notes laissées de côté : une voix joue une note à la fois, un canal qui en joue plusieurs ensemble (ou "
       "des notes trop brèves pour la résolution) n'en garde qu'une par colonne"},
      {{MessageId::ImportUnspelled, {"1", "50.72"}},
       "1 note infléchie sans orthographe exacte, écrite sur leur touche (écart 50.72 cents entre ce qui est écrit "
       "et ce que joue le fichier)"},
      {{MessageId::ImportUnspelled, {"2", "32.03"}},
       "2 notes infléchies sans orthographe exacte, écrites sur leur touche (écart maximal 32.03 cents entre ce qui "
       "est écrit et ce que joue le fichier)"},
      {{MessageId::JustTuned, {"12", "20", "24"}}, "12 cellules changées, 20 paires consonantes justes sur 24"},
      {{MessageId::JustTuned, {"1", "1", "3"}}, "1 cellule changée, 1 paire consonante juste sur 3"},
      {{MessageId::JustTuned, {"0", "0", "0"}}, "0 cellule changée, 0 paire consonante juste sur 0"},
      {{MessageId::TablatureTooLargeToRead}, "Tablature trop grande pour être lue"},
      {{MessageId::TablatureTooLargeToSave, {"64"}}, "Tablature trop grande pour être enregistrée : plus de 64 Mo"},
      {{MessageId::TablatureTooManyCells, {"600002", "524288"}},
       "Tablature trop grande pour être enregistrée : 600002 cellules, 524288 au plus"},
      {{MessageId::TablatureCut}, "Tablature abîmée : la fin de sa table (</TABLE>) manque, le fichier a été coupé"},
      {{MessageId::VoiceRowTooLong, {"1", "3", "2"}}, "Tablature abîmée : la voix 1 a 3 cellules, la ligne des durées 2"},
      {{MessageId::MeasureLineUnstorable, {"</"}}, "La ligne de mesure ne peut être enregistrée : elle contient « </ »"},
      {{MessageId::CellUnstorable, {"0", "1", "/TR"}},
       "La cellule ne peut être enregistrée (ligne des durées, colonne 1) : elle contient « /TR »"},
      {{MessageId::CellUnstorable, {"3", "12", "&#"}},
       "La cellule ne peut être enregistrée (voix 3, colonne 12) : elle contient « &# »"},
      {{MessageId::MidiImportNoDivision, {"/x/a.mid"}},
       "Le fichier MIDI /x/a.mid n'indique pas la durée d'une noire (division nulle) : il ne peut être importé"},
      {{MessageId::MidiImportTooLarge, {"/x/a.mid", "540002", "524288"}},
       "Le fichier MIDI /x/a.mid donnerait une tablature de 540002 cellules, 524288 au plus : il ne peut être "
       "importé"},
      // A damage nested flattened: its identifier by number, then its own arguments.
      {{MessageId::MidiImportDamaged,
        {"/x/a.mid", std::to_string(static_cast<int>(MessageId::MidiTrackCount)), "10", "1", "0"}},
       "Le fichier MIDI /x/a.mid est abîmé (l'en-tête annonce 1 piste, le fichier en a 0, à l'octet 10) : il ne "
       "peut être importé"},
      {{MessageId::MidiImportDamaged,
        {"", std::to_string(static_cast<int>(MessageId::MidiChunkPastFile)), "18", "MTrk", "4096", "12"}},
       "Le fichier MIDI  est abîmé (un bloc « MTrk » annonce 4096 octets, le fichier n'en a plus que 12, à l'octet "
       "18) : il ne peut être importé"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.message), c.text);
}

}  // namespace
}  // namespace sonavel
