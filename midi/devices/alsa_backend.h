// ALSA sequencer ports through RtMidi: a hardware synthesizer or another program's input port.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi/midi_backend.h"

class RtMidiOut;

namespace sonavel {

// The names of the ALSA sequencer ports that accept MIDI; empty when the sequencer cannot open.
std::vector<std::string> ListAlsaPorts();

class AlsaBackend : public MidiBackend {
 public:
  // Error code of OpenDefault when the port would not open.
  static constexpr int CannotOpen = 1;

  // The output is the first port whose name contains portText (any port when it is empty).
  explicit AlsaBackend(std::string portText);
  ~AlsaBackend() override;

  // How many ports match; 0 when the sequencer cannot be reached.
  int OutputCount() override;
  int OpenDefault() override;
  // A message the port rejects is dropped.
  void Send(std::uint32_t packed) override;
  void Close() override;
  // The name of the opened port.
  const std::string& PortName() const { return portName_; }

 private:
  std::string portText_;
  std::unique_ptr<RtMidiOut> out_;
  std::string portName_;
};

}  // namespace sonavel
