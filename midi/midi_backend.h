// What TMidi needs of a MIDI output: the four platform operations.
#pragma once
#include <cstdint>

namespace sonavel {

class MidiBackend {
 public:
  virtual ~MidiBackend() = default;
  // Number of outputs this backend can reach; 0 means "no MIDI instrument".
  virtual int OutputCount() = 0;
  // Opens the default output; 0 on success, any other value is the backend's error code.
  virtual int OpenDefault() = 0;
  // Sends one packed short message: status in bits 0-7, data 1 in 8-15, data 2 in 16-23.
  virtual void Send(std::uint32_t packed) = 0;
  virtual void Close() = 0;
};

// Bytes of one packed short message: 2 for program change and channel pressure, else 3.
inline int ShortMessageLength(std::uint8_t status) {
  const int kind = status & 0xF0;
  return (kind == 0xC0 || kind == 0xD0) ? 2 : 3;
}

}  // namespace sonavel
