// The tuning correction of a playing FluidSynth synthesizer. It watches the messages sent to the
// synthesizer and follows the program of every channel; right after each note-on it retunes every
// layer (voice) of the new note by the error measured for that layer alone, so that the layers of
// one note sound the same exact pitch instead of beating against each other. The messages
// themselves are not changed.
//
// FluidSynth turns a voice's pitch into a playback speed through a table of whole cents, dropping
// the fraction: a bend of 0.9 cent sounds like no bend. A corrected channel therefore also gets a
// vibrato of exactly one cent from peak to peak (half a cent each way) on its vibrato LFO. The
// truncated pitch then averages to the exact pitch minus half a cent whatever the fraction, and the
// half cent is given back to every voice of the channel. Such a vibrato is far below what an ear
// can hear.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <fluidsynth.h>

#include "midi/devices/fluidsynth/calibration/calibration_store.h"

namespace sonavel {

// FluidSynth's default pitch-wheel modulator scales a sensitivity of 2 semitones by 12700 / 128
// cents, so that the full bend spans 198.4375 cents each way instead of 200: a bend of 50 cents
// sounds 49.6. The value handed to the synthesizer is scaled by 128 / 127 to make the bend exact
// (the message itself is not changed); values beyond the 14-bit range are clamped.
int ExactFluidBend(int value);

// The peak deviation, in cents, of the vibrato that makes fractions of a cent audible.
inline constexpr float FractionDitherCents = 0.5f;

class SynthCalibration {
 public:
  // store null: the correction is off and nothing is ever changed on the synthesizer.
  SynthCalibration(fluid_synth_t* synth, std::shared_ptr<CalibrationStore> store);

  // Call on the sending side with each message, before it waits for its time, never in the
  // synthesis context: asks the store for the program that a program change selects, and for each
  // key played before it is measured, ahead of the rest of its program (the keys of the opening
  // columns are measured first). The store takes a lock; the audio thread must never wait for it.
  // Calls must not overlap each other nor SetStore.
  void AskFor(std::uint32_t packed);
  // Call after the synthesizer received each message, in the synthesis context: follows program
  // changes and applies the measurements that arrived since the last call. Programs are followed
  // even while off. Never waits: what the store is busy with is applied at a later call.
  void Observe(std::uint32_t packed);
  // Call right after every fluid_synth_noteon, in the synthesis context (where note-ons are
  // applied): retunes each layer of the new note. Real-time safe: no allocation, no lock; it reads
  // only what Observe, Refresh and SetStore published for the channel.
  void NoteStarted(int channel, int key, int velocity);
  // Switches the correction on with store, or off with null (every channel back to its raw pitch).
  void SetStore(std::shared_ptr<CalibrationStore> store);
  // Whether a program sent, or playing when the correction is switched on, is asked for whole, to
  // be measured in the background (live playback, where any key may come next); an offline
  // rendering asks only for the keys it plays (WaitForKeys). On by default.
  void AskForWholePrograms(bool on) { wholePrograms_ = on; }
  // Applies the measurements that arrived (Observe does it too), unless the store is busy this
  // very moment: they are then applied at the next call. Never waits.
  void Refresh();
  // Asks for the measurement of program (-1: of every channel's program), waits for it and applies
  // it (offline rendering).
  void WaitForPrograms(int program = -1);
  // Measures at once, on every core, the keys of program not known yet, and applies them (offline
  // rendering of a tablature that plays only those keys).
  void WaitForKeys(int program, const KeySet& keys);
  bool Enabled() const { return store_ != nullptr; }
  // Whether channel (0..15) plays with a corrected tuning now.
  bool Corrected(int channel) const { return applied_[std::size_t(channel)] >= 0; }
  // For other threads: the program whose measurements channel uses now (-1: none), and the store's
  // generation whose measurements every channel uses (~0: not yet).
  int AppliedProgram(int channel) const { return appliedShown_[std::size_t(channel)].load(std::memory_order_acquire); }
  std::uint64_t AppliedGeneration() const { return generationShown_.load(std::memory_order_acquire); }

 private:
  // False when the store was busy (and wait false): nothing changed for channel.
  bool Apply(int channel, bool wait);
  // Applies every channel's measurements, waiting for the store if need be (offline rendering).
  void RefreshNow();

  fluid_synth_t* synth_;
  std::shared_ptr<CalibrationStore> store_;
  std::array<int, 16> program_{};
  void Publish(int channel, std::shared_ptr<const ProgramErrors> errors);

  std::array<int, 16> applied_;  // program whose measurements the channel uses, or -1
  // What NoteStarted reads, published for each channel; the measurements stay alive in held_ (and,
  // once replaced, in retired_) for as long as this object, since a note-on may be reading them.
  std::array<std::atomic<const ProgramErrors*>, 16> active_{};
  std::array<std::shared_ptr<const ProgramErrors>, 16> held_;
  std::vector<std::shared_ptr<const ProgramErrors>> retired_;
  std::uint64_t generation_ = ~std::uint64_t{0};
  std::array<std::atomic<int>, 16> appliedShown_{};
  std::atomic<std::uint64_t> generationShown_{~std::uint64_t{0}};
  void Show();
  // The sending side's own: the program of each channel as sent, and the keys already asked for.
  std::array<int, 16> sentProgram_{};
  std::array<KeySet, 128> asked_{};
  bool wholePrograms_ = true;
};

}  // namespace sonavel
