// The pitch bend in force on each channel as a file's time goes by, with the bend range that the file
// sets through registered parameter 0 (data entry 6 in semitones, 38 in cents; ±2 semitones until
// then). Selecting a non-registered parameter (99/98) ends the selection of the range.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "midi/smf_reader.h"

namespace sonavel {

inline constexpr std::uint16_t BendCentre = 8192;
inline constexpr int DefaultBendRangeCents = 200;

class ChannelPitch {
 public:
  explicit ChannelPitch(const std::vector<TEvtControl>& controls);

  // Takes in every control of time `time` or before, in order.
  void AdvanceTo(std::int32_t time);
  // Takes in the next control alone; false when none is left.
  bool TakeNext();

  std::uint16_t Bend(int channel) const { return channels_[Index(channel)].Bend; }
  // The bend's distance from the key in cents, with the channel's range.
  double BendCents(int channel) const;
  // The channel's bend range in cents (one way).
  double RangeCents(int channel) const;
  // Half a step of the 14-bit bend at the channel's range, in cents: the most a bend written by
  // rounding a pitch can be away from it.
  double HalfStepCents(int channel) const { return RangeCents(channel) / (2.0 * BendCentre); }
  // The position of the next control not yet taken in.
  std::size_t Next() const { return next_; }

 private:
  struct State {
    std::uint16_t Bend = BendCentre;
    std::uint8_t ParameterMsb = 127;  // the null parameter until 101/100 select one
    std::uint8_t ParameterLsb = 127;
    int RangeSemitones = DefaultBendRangeCents / 100;
    int RangeCents = 0;
  };
  static std::size_t Index(int channel) { return static_cast<std::size_t>(channel >= 1 && channel <= 16 ? channel - 1 : 0); }

  const std::vector<TEvtControl>& controls_;
  std::size_t next_ = 0;
  std::array<State, 16> channels_{};
};

}  // namespace sonavel
