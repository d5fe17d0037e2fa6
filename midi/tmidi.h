// The program's one path to sound: MIDI channel messages, built byte for byte here.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "midi/midi_backend.h"
#include "midi/tuning_messages.h"

namespace sonavel {

inline constexpr const char* MpeTooManyVoicesNotice =
    "Accord MPE : une zone n'a que 15 canaux ; les voix au-delà de la quinzième ne sont pas jouées.";
inline constexpr const char* Mts1SharedKeyNotice =
    "Accord mts1 : deux voix jouent la même touche à des hauteurs différentes ; la dernière l'emporte.";

// The calls below that take a channel take a voice's channel (1..16): the tuning method decides on
// which channel of the output it sounds.
class TMidi {
 public:
  explicit TMidi(std::unique_ptr<MidiBackend> backend);
  ~TMidi();
  TMidi(const TMidi&) = delete;
  TMidi& operator=(const TMidi&) = delete;

  // 0 when the output opened; -1 when there is no output; otherwise the backend's error code.
  int OpenResult = -1;

  // The tuning method; before OpenDevice (the setup messages go out when the output opens).
  void SetTuning(const TuningSetup& setup) { tuning_ = setup; }
  // Another method, diapason, range or device while the output may be open: the sounding notes end,
  // what the method in force left on the receiver (member channels' bend range, retuned keys, a bend
  // held) is put back as a plain receiver has it, then the new method's setup goes out. Nothing is
  // sent when the setup is the same, or when the output is not open (it opens with the new one).
  void ChangeTuning(const TuningSetup& setup);
  const TuningSetup& Tuning() const { return tuning_; }
  // What the tuning method could not do, said once (French); empty when nothing is new.
  std::string TakeNotice();

  // Opens the default output and resets the 16 channels (all notes off, program 1).
  // Returns false when no output exists (the caller shows "Aucun instrument MIDI n'a été trouvé").
  bool OpenDevice();
  // All notes off on the 16 channels (at once: what was scheduled is dropped), then close. Safe to
  // call twice.
  void CloseDevice();

  void SendShortMessage(std::uint32_t packed);
  // While a stamp is set, every message is handed to the output for that time on its clock (see
  // MidiBackend::SendAt); without one, messages take effect at once.
  void SetStamp(std::int64_t timeUs) {
    stamped_ = true;
    stampUs_ = timeUs;
  }
  void ClearStamp() { stamped_ = false; }
  // Drops what was handed to the output ahead of its time.
  void DropScheduled() { backend_->DropScheduled(); }
  void AllNotesOff(int channel);
  void ProgramChange(int channel, int program);
  void PitchBendRaw(int channel, int low, int high);
  void PitchBend(int channel, double deviation);
  void NoteOn(int channel, int pitchClass, std::int8_t octave, int velocity, double deviation);
  // A system-exclusive message of data (the bytes between F0 and F7), stamped as the others are.
  // Data with a byte of bit 7 set has no such message and is dropped.
  void SystemExclusive(std::span<const std::uint8_t> data);

  MidiBackend& Backend() { return *backend_; }

 private:
  // The output channel of a voice's channel; 0 when the method has none for it.
  int OutputChannel(int voice);
  void SendTuningSetup();
  // Undoes SendTuningSetup and whatever the method sent since: the receiver back to ±2-semitone
  // bends, centred, and equal-tempered keys.
  void UndoTuningSetup();
  // The bend (or the sounding key's retuning) of a deviation from the key that sounds.
  void SendBend(int channel, double deviation);
  void SendAll(const std::vector<std::uint32_t>& packed);
  void SendOutput(int status, int channel, int data1, int data2);
  // The single-note tuning change of key to key × 100 + deviation cents, in voice's tuning program.
  void SendKeyTuning(int voice, int key, double deviation);

  std::unique_ptr<MidiBackend> backend_;
  TuningSetup tuning_;
  // The key each voice sounds (-1: none), for the tuning methods that retune a sounding key.
  std::array<int, 17> soundingKey_{};
  std::array<double, 17> soundingDeviation_{};
  // How many keys the diapason moved each voice's note.
  std::array<int, 17> keyShift_{};
  bool toldVoices_ = false;
  bool toldSharedKey_ = false;
  std::string notice_;
  bool open_ = false;
  bool stamped_ = false;
  std::int64_t stampUs_ = 0;
};

// The whole system-exclusive message of data: F0, data, F7; empty when a byte of data has bit 7 set.
std::vector<std::uint8_t> SysExMessage(std::span<const std::uint8_t> data);

inline constexpr const char* NoMidiInstrumentMessage = "Aucun instrument MIDI n'a été trouvé";
// The embedded synthesizer with no sound device: said once at start, then shown in the status bar.
inline constexpr const char* NoAudioDeviceMessage =
    "Aucun périphérique audio n'a pu être ouvert : rien ne sera entendu. L'édition, l'export MIDI et "
    "l'enregistrement en audio restent possibles ; une autre sortie se choisit par le réglage « sortie » "
    "de la section Midi.";
inline constexpr const char* NoAudioDeviceNotice = "Son : aucun périphérique audio";
inline constexpr const char* MidiBusyMessage =
    "Le périphérique MIDI est occupé ou inutilisable. Relancez Sonavel une fois le problème résolu";

}  // namespace sonavel
