// What the program says to the user, as a value: an identifier of the sentence and the words that
// vary in it. It becomes text in one place (Text, message_text.cpp), so that every sentence can be
// said in another language without touching the code that decides to say it.
//
// The convention, layer by layer: a file that cannot be read or written ends its command with an
// exception carrying such a value (FileError and the errors derived from it); a step whose failure
// is expected and handled at once returns an Outcome.
#pragma once
#include <string>
#include <vector>

namespace sonavel {

enum class MessageId {
  Verbatim,              // {text}: a sentence still written out where it is decided
  OpenFailed,            // {path} and the system's reason: "Ne peut ouvrir le fichier %s"
  CreateFailed,          // {path} and the system's reason: "Ne peut créer le fichier %s"
  SettingsNotWritten,    // {path} and the system's reason: "Ne peut écrire dans %s"
  RegistrationFolder,    // {folder} and the system's reason: "Erreur de création de la clé %s"
  RegistrationFile,      // {path} and the system's reason: "Erreur à définition des données pour '%s'"
  MidiDeltaTooLong,      // {}: a note or a rest longer than a Standard MIDI File can state
  MidiColumnTooLong,     // {column, 1 and up}
  NotAnInteger,          // {text}: "'%s' n'est pas une valeur entière correcte"
  EmptyScale,            // {}: a tablature that sounds no note has no scale
  BadSampleRate,         // {}: "Fréquence d'échantillonnage invalide"
  WavTooLarge,           // {}: "Le fichier audio dépasserait 4 Go"
  RenderingInterrupted,  // {}: "Rendu interrompu"
  SoundFontNotLoadable,  // {soundfont, reason}: "Ne peut charger la banque de sons %s : %s"
  OverwritesInput,       // {output, input; empty: the standard input}: an output that is an input
  SynthNotStarted,       // {}: "Impossible de démarrer le synthétiseur"
  Saved,                 // {path}: "%s enregistré"
  VoicesNotPlayed,       // {voices}: a tablature of more voices than MIDI channels
  ImportTempoInexact,    // {the file's beats a minute, those played, tempo position}
  ImportNotesLeftOut,    // {count}: notes of one channel that no cell of the import holds
  ImportUnspelled,       // {count, largest difference in cents}: notes written on their keys
  JustTuned,             // {cells changed, pure pairs, consonant pairs}: after "Accorder juste"
  JustNoReturn,          // {}: held notes keep the end of the piece from its beginning's pitch
  JustLeftAsSpelled,     // {}: an import whose bends spelled the exact pitches is not tuned again
  ScoreTooLong,          // {bars}: a score of more bars than it may hold
  ScoreTooFine,          // {column, 1 and up}: a length that no note value of a score holds
  TablatureTooLargeToRead,  // {}: a table beyond what any writer produces
  TablatureTooLargeToSave,  // {megabytes}: a file beyond what a read accepts
  TablatureTooManyCells,    // {cells, the most}: a grid beyond what a file may hold
  TablatureCut,             // {}: one of the program's own files whose table does not end
  VoiceRowTooLong,          // {voice, its cells, the columns}: one of the program's own files
  MeasureLineUnstorable,    // {"</" or "&#"}: a measure line that would not read back
  CellUnstorable,           // {row (0: the durations), column 1 and up, what}: a cell that would not read back
  // What makes a Standard MIDI File unsound: each begins with the byte where it shows, said after
  // the fault (", à l'octet N").
  MidiVarLenTooLong,        // {offset}: a number of more than four bytes
  MidiTrackCount,           // {offset, tracks the header states, tracks read}: fewer or more tracks
  MidiCutInChunkHead,       // {offset}: the file stops inside a chunk's head
  MidiNoHeaderFirst,        // {offset}: the first chunk is not the header
  MidiChunkPastFile,        // {offset, chunk's name, its length, bytes left}: a chunk running past the file
  MidiHeaderShort,          // {offset, its length}: a header of fewer than six bytes
  MidiSecondHeader,         // {offset}
  MidiUnknownFormat,        // {offset, format}: a format other than 0, 1 and 2
  MidiDataWithoutStatus,    // {offset}: a data byte with no status before it
  MidiEventPastTrack,       // {offset}: an event running past its track's end
  MidiMetaPastChunk,        // {offset, length, bytes left}: a meta event's body running past its chunk
  MidiSysExPastChunk,       // {offset, length, bytes left}: a system exclusive body running past its chunk
  // Why an import is refused. A damage is nested flattened: {file, the damage's identifier as its
  // decimal number, the damage's arguments...}, so that a message stays one identifier and a list of
  // words, and the damage renders as it does alone.
  MidiImportDamaged,        // {file, damage identifier, damage arguments...}
  MidiImportNoDivision,     // {file}: "division nulle"
  MidiImportTooLarge,       // {file, cells, the most}
};

struct Message {
  MessageId Id = MessageId::Verbatim;
  std::vector<std::string> Args;
  // The errno value of the system's reason, 0 for none.
  int SystemError = 0;

  bool operator==(const Message&) const = default;
};

// The sentence in French, the program's language.
std::string Text(const Message& message);

// The result of a step whose failure is expected and handled at once: done, or the message that
// says why not. Deliberately not convertible to bool, so that a caller cannot take it for one.
class Outcome {
 public:
  static Outcome Done() { return Outcome(); }
  Outcome(Message failure) : failed_(true), failure_(std::move(failure)) {}  // NOLINT: a failure is an outcome
  bool Ok() const { return !failed_; }
  // What to say; meaningful only when not Ok.
  const Message& Failure() const { return failure_; }

 private:
  Outcome() = default;
  bool failed_ = false;
  Message failure_;
};

}  // namespace sonavel
