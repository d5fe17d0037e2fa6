#include "midi/devices/alsa_backend.h"

#include <RtMidi.h>

namespace sonavel {
namespace {

// Only the ALSA API is ever asked for: RtMidi's JACK client crashes when no JACK server runs.
// Every RtMidi error means "this port cannot open".
std::unique_ptr<RtMidiOut> NewAlsaClient() {
  try {
    return std::make_unique<RtMidiOut>(RtMidi::LINUX_ALSA, "Sonavel");
  } catch (const std::exception&) {  // RtMidiError among them
    return nullptr;
  }
}

std::vector<std::string> PortNames(RtMidiOut& out) {
  std::vector<std::string> names;
  try {
    const unsigned count = out.getPortCount();
    for (unsigned i = 0; i < count; ++i) names.push_back(out.getPortName(i));
  } catch (const std::exception&) {
    names.clear();
  }
  return names;
}

}  // namespace

std::vector<std::string> ListAlsaPorts() {
  auto out = NewAlsaClient();
  return out ? PortNames(*out) : std::vector<std::string>{};
}

AlsaBackend::AlsaBackend(std::string portText) : portText_(std::move(portText)) {}

AlsaBackend::~AlsaBackend() { Close(); }

int AlsaBackend::OutputCount() {
  int count = 0;
  for (const auto& name : ListAlsaPorts()) {
    if (name.find(portText_) != std::string::npos) ++count;
  }
  return count;
}

int AlsaBackend::OpenDefault() {
  Close();
  out_ = NewAlsaClient();
  if (!out_) return CannotOpen;
  const auto names = PortNames(*out_);
  for (unsigned i = 0; i < names.size(); ++i) {
    if (names[i].find(portText_) == std::string::npos) continue;
    try {
      out_->openPort(i, "Sonavel");
      if (!out_->isPortOpen()) break;
      portName_ = names[i];
      return 0;
    } catch (const std::exception&) {
      break;
    }
  }
  out_.reset();
  return CannotOpen;
}

void AlsaBackend::Send(std::uint32_t packed) {
  if (!out_) return;
  const unsigned char bytes[3] = {static_cast<unsigned char>(packed & 0xFF),
                                  static_cast<unsigned char>((packed >> 8) & 0xFF),
                                  static_cast<unsigned char>((packed >> 16) & 0xFF)};
  try {
    out_->sendMessage(bytes, static_cast<std::size_t>(ShortMessageLength(bytes[0])));
  } catch (const std::exception&) {
    // Rejected sends are ignored, as every send's result is.
  }
}

void AlsaBackend::Close() {
  if (!out_) return;
  try {
    out_->closePort();
  } catch (const std::exception&) {
  }
  out_.reset();
  portName_.clear();
}

}  // namespace sonavel
