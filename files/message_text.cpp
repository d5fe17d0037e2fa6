// Every sentence of a Message, in French: the one place where the identifiers become words.
#include <charconv>
#include <string>

#include "files/file_error.h"
#include "files/message.h"

namespace sonavel {
namespace {

// Returns argument i, or a shared empty string when the message has fewer arguments. Every
// sentence below can therefore name any position without checking the count: a short message gives
// gaps, not an out-of-range access.
const std::string& Arg(const Message& m, std::size_t i) {
  static const std::string none;
  return i < m.Args.size() ? m.Args[i] : none;
}

// The sentence, then " : " and the system's reason when one is given.
std::string WithReason(std::string sentence, int systemError) {
  // When FileErrorReason gives no text for this code, the sentence is returned alone, with no
  // trailing " : ".
  const std::string reason = FileErrorReason(systemError);
  return reason.empty() ? sentence : sentence + " : " + reason;
}

// "Ne peut ouvrir le fichier %s": an empty name is said to be one.
std::string AboutFile(const char* sentence, const Message& m) {
  // An empty name would leave the sentence ending on a bare space, so the sentence says instead
  // that the name was empty. In that case the system reason is not added.
  if (Arg(m, 0).empty()) return std::string(sentence) + " : nom de fichier vide";
  return WithReason(std::string(sentence) + " " + Arg(m, 0), m.SystemError);
}

// Compares the text exactly: "0" and "1" take the singular, so Count("1", "piste", "pistes") gives
// "1 piste" and "3" gives "3 pistes". Text such as "01" takes the plural.
std::string Count(const std::string& n, const char* one, const char* many) {
  return n + " " + (n == "0" || n == "1" ? one : many);
}

// The damage a MidiImportDamaged message nests from its second argument on, unflattened; none when
// the identifier is not one.
Message NestedDamage(const Message& m) {
  int id = -1;
  const std::string& number = Arg(m, 1);
  // The second argument must be, in full, the decimal text of an identifier from MidiVarLenTooLong
  // to MidiSysExPastChunk. An empty argument, a partial parse such as "12x" or a number outside
  // that range gives a default Message.
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), id);
  if (error != std::errc() || end != number.data() + number.size() ||
      id < static_cast<int>(MessageId::MidiVarLenTooLong) || id > static_cast<int>(MessageId::MidiSysExPastChunk)) {
    return {};
  }
  Message damage{static_cast<MessageId>(id), {}};
  // Arguments from the third on become the nested message's own. For Args {"a.mid", id, "40", "7"}
  // the damage gets {"40", "7"}, so its Arg(m, 0) is the byte offset its sentence ends on.
  if (m.Args.size() > 2) damage.Args.assign(m.Args.begin() + 2, m.Args.end());
  return damage;
}

}  // namespace

// Each case builds a French sentence from the positional arguments. Arg turns missing positions
// into empty text, so a message short of arguments still gives a sentence.
std::string Text(const Message& m) {
  switch (m.Id) {
    // The first argument is passed through unchanged.
    case MessageId::Verbatim: return Arg(m, 0);
    case MessageId::OpenFailed: return AboutFile("Ne peut ouvrir le fichier", m);
    case MessageId::CreateFailed: return AboutFile("Ne peut créer le fichier", m);
    case MessageId::SettingsNotWritten: return WithReason("Ne peut écrire dans " + Arg(m, 0), m.SystemError);
    case MessageId::RegistrationFolder: return WithReason("Erreur de création de la clé " + Arg(m, 0), m.SystemError);
    case MessageId::RegistrationFile:
      return WithReason("Erreur à définition des données pour '" + Arg(m, 0) + "'", m.SystemError);
    case MessageId::MidiDeltaTooLong:
      return "Une note ou un silence dure plus longtemps qu'un fichier MIDI ne peut le dire (268435455 tops, "
             "559240 noires) : le fichier n'est pas enregistré";
    case MessageId::MidiColumnTooLong:
      return "La colonne " + Arg(m, 0) +
             " dure plus longtemps qu'un fichier MIDI ne peut le dire (559240 noires au plus) : le fichier n'est "
             "pas enregistré";
    case MessageId::NotAnInteger: return "'" + Arg(m, 0) + "' n'est pas une valeur entière correcte";
    case MessageId::EmptyScale: return "La tablature ne fait entendre aucune note : elle n'a pas de gamme";
    case MessageId::BadSampleRate: return "Fréquence d'échantillonnage invalide";
    case MessageId::WavTooLarge: return "Le fichier audio dépasserait 4 Go";
    case MessageId::RenderingInterrupted: return "Rendu interrompu";
    case MessageId::SoundFontNotLoadable: return "Ne peut charger la banque de sons " + Arg(m, 0) + " : " + Arg(m, 1);
    case MessageId::OverwritesInput:
      // An empty second argument stands for the standard input, as OverwritesInput builds it.
      // Otherwise the input file is named.
      return "Ne peut créer le fichier " + Arg(m, 0) + " : c'est " +
             (Arg(m, 1).empty() ? std::string("le fichier lu sur l'entrée standard") : "le fichier d'entrée " + Arg(m, 1)) +
             ", il serait détruit";
    case MessageId::SynthNotStarted: return "Impossible de démarrer le synthétiseur";
    case MessageId::Saved: return Arg(m, 0) + " enregistré";
    case MessageId::VoicesNotPlayed:
      return "La tablature a " + Arg(m, 0) +
             " voix : seules les 16 premières sont jouées et exportées, une par canal MIDI ; les voix au-delà de la "
             "16e ne sont pas jouées";
    case MessageId::ImportTempoInexact:
      return "Le tempo du fichier, " + Arg(m, 0) + " battements par minute, n'a pas de position exacte : la tablature "
             "joue à " + Arg(m, 1) + " battements par minute (position " + Arg(m, 2) + ")";
    case MessageId::ImportNotesLeftOut:
      // Only exactly "1" is singular here, so "0" gives "0 notes laissées", unlike Count and
      // JustTuned.
      return Arg(m, 0) + (Arg(m, 0) == "1" ? " note laissée" : " notes laissées") +
             " de côté : une voix joue une note à la fois, un canal qui en joue plusieurs ensemble (ou des notes "
             "trop brèves pour la résolution) n'en garde qu'une par colonne";
    case MessageId::ScoreTooLong:
      return "La partition aurait plus de " + Arg(m, 0) + " mesures : elle n'est pas enregistrée";
    case MessageId::ScoreTooFine:
      return "Une note ou un silence de la colonne " + Arg(m, 0) +
             " ne s'écrit pas en valeurs de notes (plus bref qu'un 1024e de ronde, ou d'une fraction de temps trop "
             "fine) : la partition n'est pas enregistrée";
    case MessageId::ImportUnspelled: {
      // One flag picks the singular noun and participle and drops "maximal". "1" with "30" gives
      // "1 note infléchie … écrite … (écart 30 cents …)", while "3" gives "3 notes infléchies …
      // écrites … (écart maximal 30 cents …)".
      const bool one = Arg(m, 0) == "1";
      return Arg(m, 0) + (one ? " note infléchie" : " notes infléchies") + " sans orthographe exacte, " +
             (one ? "écrite" : "écrites") + " sur leur touche (écart " + (one ? "" : "maximal ") + Arg(m, 1) +
             " cents entre ce qui est écrit et ce que joue le fichier)";
    }
    case MessageId::JustTuned: {
      // French puts 0 and 1 in the singular.
      const auto plural = [](const std::string& n) { return n == "0" || n == "1" ? "" : "s"; };
      const char* cells = plural(Arg(m, 0));
      const char* pairs = plural(Arg(m, 1));
      return Arg(m, 0) + " cellule" + cells + " changée" + cells + ", " + Arg(m, 1) + " paire" + pairs +
             " consonante" + pairs + " juste" + pairs + " sur " + Arg(m, 2);
    }
    case MessageId::JustLeftAsSpelled:
      return "Accord juste non appliqué : les inflexions du fichier donnent déjà les hauteurs exactes";
    case MessageId::TablatureTooLargeToRead: return "Tablature trop grande pour être lue";
    case MessageId::TablatureTooLargeToSave:
      return "Tablature trop grande pour être enregistrée : plus de " + Arg(m, 0) + " Mo";
    case MessageId::TablatureTooManyCells:
      return "Tablature trop grande pour être enregistrée : " + Arg(m, 0) + " cellules, " + Arg(m, 1) + " au plus";
    case MessageId::TablatureCut: return "Tablature abîmée : la fin de sa table (</TABLE>) manque, le fichier a été coupé";
    case MessageId::VoiceRowTooLong:
      return "Tablature abîmée : la voix " + Arg(m, 0) + " a " + Arg(m, 1) + " cellules, la ligne des durées " + Arg(m, 2);
    case MessageId::MeasureLineUnstorable:
      return "La ligne de mesure ne peut être enregistrée : elle contient « " + Arg(m, 0) + " »";
    case MessageId::CellUnstorable:
      // Voice "0" names the durations row; any other value is printed as a voice number.
      return "La cellule ne peut être enregistrée (" +
             (Arg(m, 0) == "0" ? std::string("ligne des durées") : "voix " + Arg(m, 0)) + ", colonne " + Arg(m, 1) +
             ") : elle contient « " + Arg(m, 2) + " »";
    case MessageId::MidiVarLenTooLong:
      // The damage sentences start in lower case because MidiImportDamaged puts them between its
      // parentheses. Their first argument is always the byte offset.
      return "un nombre de longueur variable dépasse quatre octets, à l'octet " + Arg(m, 0);
    case MessageId::MidiTrackCount:
      // Only the announced count goes through Count; the file's own count is printed as it stands.
      return "l'en-tête annonce " + Count(Arg(m, 1), "piste", "pistes") +
             ", le fichier en a " + Arg(m, 2) + ", à l'octet " + Arg(m, 0);
    case MessageId::MidiCutInChunkHead: return "le fichier s'arrête dans la tête d'un bloc, à l'octet " + Arg(m, 0);
    case MessageId::MidiNoHeaderFirst: return "il ne commence pas par un en-tête MThd, à l'octet " + Arg(m, 0);
    case MessageId::MidiChunkPastFile:
      return "un bloc « " + Arg(m, 1) + " » annonce " + Arg(m, 2) + " octets, le fichier n'en a plus que " + Arg(m, 3) +
             ", à l'octet " + Arg(m, 0);
    case MessageId::MidiHeaderShort:
      return "l'en-tête MThd a " + Arg(m, 1) + " octets, il en faut 6, à l'octet " + Arg(m, 0);
    case MessageId::MidiSecondHeader: return "un second en-tête MThd, à l'octet " + Arg(m, 0);
    case MessageId::MidiUnknownFormat: return "format " + Arg(m, 1) + " inconnu (0, 1 ou 2), à l'octet " + Arg(m, 0);
    case MessageId::MidiDataWithoutStatus: return "un octet de données sans statut avant lui, à l'octet " + Arg(m, 0);
    case MessageId::MidiEventPastTrack:
      return "un événement dépasse la fin de son bloc « MTrk », à l'octet " + Arg(m, 0);
    case MessageId::MidiMetaPastChunk:
      return "un événement méta annonce " + Arg(m, 1) + " octets, son bloc n'en a plus que " + Arg(m, 2) +
             ", à l'octet " + Arg(m, 0);
    case MessageId::MidiSysExPastChunk:
      return "un message exclusif annonce " + Arg(m, 1) + " octets, son bloc n'en a plus que " + Arg(m, 2) +
             ", à l'octet " + Arg(m, 0);
    case MessageId::MidiImportDamaged:
      // The damage is rebuilt from the second argument on and put into words by Text itself. An
      // identifier outside the damage range puts the text of a default Message between the
      // parentheses.
      return "Le fichier MIDI " + Arg(m, 0) + " est abîmé (" + Text(NestedDamage(m)) + ") : il ne peut être importé";
    case MessageId::MidiImportNoDivision:
      return "Le fichier MIDI " + Arg(m, 0) +
             " n'indique pas la durée d'une noire (division nulle) : il ne peut être importé";
    case MessageId::MidiImportTooLarge:
      return "Le fichier MIDI " + Arg(m, 0) + " donnerait une tablature de " + Arg(m, 1) + " cellules, " + Arg(m, 2) +
             " au plus : il ne peut être importé";
    case MessageId::JustNoReturn:
      return "Les notes tenues empêchent la fin de revenir à la hauteur du début : l'accord est donné en dérive "
             "libre";
  }
  // An identifier that no case names, such as a value cast from outside the enumeration, falls out
  // of the switch and gives its first argument, as Verbatim does.
  return Arg(m, 0);
}

}  // namespace sonavel
