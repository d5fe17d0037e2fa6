// The glissandi that end in one column: every gliding voice's bend moves one step per pass, all
// voices in the same passes, until a pass in which no voice moved.
#pragma once
#include <array>
#include <cstdint>

namespace sonavel {

class TMidi;

class Glide {
 public:
  // The time one pitch-bend message takes on a MIDI 1.0 wire: 3 bytes of 10 bits at 31,250 baud.
  // A glide moves at this pace whatever the output, so that it sounds the same on every output.
  static constexpr std::int64_t BendWireUs = 960;
  static constexpr int MaxVoices = 16;

  // Forgets every voice; step is the cents of one pass (GlissStep when the glide starts).
  void Begin(double step);
  // Adds a voice gliding on channel from one deviation to another (cents). At most MaxVoices.
  void AddVoice(int channel, double from, double to);
  int VoiceCount() const { return count_; }
  bool Empty() const { return count_ == 0; }

  // One pass: in voice order, a voice short of its target moves one step and sends its bend, a voice
  // that has arrived sends its target again. True when some voice moved; the glide is over after
  // the first pass in which none did.
  bool Pass(TMidi& midi);
  // Sends every voice's target once: the glide ends at once where it was heading.
  void Jump(TMidi& midi) const;
  // The wire time of one pass.
  std::int64_t PassUs() const { return count_ * BendWireUs; }

 private:
  struct Voice {
    int Channel = 0;
    bool Downward = false;
    double Current = 0.0;
    double Target = 0.0;
  };
  std::array<Voice, MaxVoices> voices_{};
  int count_ = 0;
  double step_ = 0.0;
};

}  // namespace sonavel
