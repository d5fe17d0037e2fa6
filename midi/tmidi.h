// The program's one path to sound: MIDI channel messages, built byte for byte here.
#pragma once
#include <cstdint>
#include <memory>

#include "midi/midi_backend.h"

namespace sonavel {

class TMidi {
 public:
  explicit TMidi(std::unique_ptr<MidiBackend> backend);
  ~TMidi();
  TMidi(const TMidi&) = delete;
  TMidi& operator=(const TMidi&) = delete;

  // 0 when the output opened; -1 when there is no output; otherwise the backend's error code.
  int OpenResult = -1;

  // Opens the default output and resets the 16 channels (all notes off, program 1).
  // Returns false when no output exists (the caller shows "Aucun instrument MIDI n'a été trouvé").
  bool OpenDevice();
  // All notes off on the 16 channels, then close. Safe to call twice.
  void CloseDevice();

  void SendShortMessage(std::uint32_t packed);
  void AllNotesOff(int channel);
  void ProgramChange(int channel, int program);
  void PitchBendRaw(int channel, int low, int high);
  void PitchBend(int channel, double deviation);
  void NoteOn(int channel, int pitchClass, std::int8_t octave, int velocity, double deviation);

  MidiBackend& Backend() { return *backend_; }

 private:
  std::unique_ptr<MidiBackend> backend_;
  bool open_ = false;
};

inline constexpr const char* NoMidiInstrumentMessage = "Aucun instrument MIDI n'a été trouvé";
inline constexpr const char* MidiBusyMessage =
    "Le périphérique MIDI est occupé ou inutilisable. Relancez Sonavel une fois le problème résolu";

}  // namespace sonavel
