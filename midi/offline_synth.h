// A synthesizer that renders offline: a MIDI output whose audio is computed on demand, up to a time
// of the clock that drives the rendering, with the messages received until then.
#pragma once
#include <bitset>
#include <cstdint>
#include <functional>
#include <string>

#include "files/message.h"
#include "midi/midi_backend.h"

namespace sonavel {

class OfflineSynth : public MidiBackend {
 public:
  // Computes the audio from where it stopped up to timeUs (microseconds from the start).
  virtual void RenderUntil(std::int64_t timeUs) = 0;
  // Called once the program of the voices is sent and before any note: a synthesizer that corrects
  // its tuning gets ready for that program (0..127) here.
  virtual void PrepareProgram(int /*program*/) {}
  // Told, before any audio, how long the rendering will be; false refuses it (a file that would be
  // too large, a disk too small), and the rendering stops before it starts.
  virtual bool Expect(std::int64_t /*durationUs*/) { return true; }
  // Whether the synthesizer wants to know, before the piece starts, every key it will play.
  virtual bool WantsKeys() const { return false; }
  // The keys (0..127) that the piece plays on program: a synthesizer that corrects its tuning
  // measures those it does not know yet here.
  virtual void PrepareKeys(int /*program*/, const std::bitset<128>& /*keys*/) {}
};

// An offline synthesizer that writes what it renders into a file, kept whole or not at all: what the
// audio export renders into, and what a test puts in its place.
class OfflineFileSynth : public OfflineSynth {
 public:
  // False (with Failure) when the file or the synthesizer cannot be made, or a step failed.
  virtual bool Ok() const = 0;
  virtual Message Failure() const = 0;
  // Puts the file in place; false when it could not, or when keepGoing answered false.
  virtual bool Finish(const std::function<bool()>& keepGoing = {}) = 0;
  // Drops what was written: the target is left as it was.
  virtual void Abandon() = 0;
  // Frames written so far.
  virtual std::uint64_t Frames() const = 0;
  // True when a rendering with program (0..127) may first have to measure its tuning.
  virtual bool NeedsMeasurement(int /*program*/) const { return false; }
  virtual bool CalibrationOn() const { return false; }
};

}  // namespace sonavel
