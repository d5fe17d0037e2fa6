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

}  // namespace sonavel
