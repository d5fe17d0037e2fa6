// Every message that carries tuning rather than notes: the bend range and other registered
// parameters, the MPE zone, the MIDI Tuning Standard's single-note changes and bulk dump. Built byte
// for byte here and nowhere else, so that the live outputs, the file writer and the tuning files
// send the same bytes.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace sonavel {

// How a voice's exact pitch reaches the instrument.
enum class TuningMethod {
  Bend,  // a voice per channel, the deviation by pitch bend at ±2 semitones
  Mpe,   // an MPE lower zone: manager channel 1, voices on member channels 2-16, bends at the zone's range
  Mts,   // a voice per channel with its own tuning program, retuned key by key by single-note changes
  Mts1,  // every voice on channel 1 and one tuning program, for single-channel instruments
};

// "bend", "mpe", "mts", "mts1"; nothing for any other text.
std::optional<TuningMethod> ParseTuningMethod(std::string_view text);
std::string_view TuningMethodName(TuningMethod method);

// A3 of the standard pitch, and the diapasons the settings and options accept.
inline constexpr double StandardDiapasonHz = 440.0;
inline constexpr double LowestDiapasonHz = 380.0;
inline constexpr double HighestDiapasonHz = 480.0;
// A diapason from text: a number of at most three decimals within the range; nothing otherwise.
std::optional<double> ParseDiapason(std::string_view text);

// The device number that every receiver answers to.
inline constexpr std::uint8_t AllDevices = 0x7F;
// The member channels' bend range that the MPE configuration message sets.
inline constexpr int MpeRangeSemitones = 48;
// The MPE zone's manager channel, and its member channels (2..16).
inline constexpr int MpeManagerChannel = 1;
inline constexpr int MpeMemberChannels = 15;

// How the exact pitches are carried (the setting "accord" and its companions).
struct TuningSetup {
  TuningMethod Method = TuningMethod::Bend;
  // The member channels' bend range of the MPE zone, in semitones (the setting "étendue mpe").
  int MpeRange = MpeRangeSemitones;
  // The device number of the tuning messages (the setting "mts appareil").
  std::uint8_t Device = AllDevices;
  // The frequency of A3 in Hz (the setting "diapason"): every pitch sounds and is written that far
  // from A3 = 440 Hz.
  double DiapasonHz = StandardDiapasonHz;
  // The diapason's distance from 440 Hz in cents.
  double ReferenceCents() const;
  bool operator==(const TuningSetup&) const = default;
};

// Where the diapason moves a note: the key that sounds it and the deviation from that key. The key
// is chosen again only when the note would be more than half a semitone from its own key, so that
// at 440 Hz every note keeps its key.
struct MovedNote {
  int KeyShift = 0;
  double Deviation = 0.0;
};
MovedNote MoveByDiapason(double deviation, double referenceCents);

// The setup of the settings' values: an unknown method is bend, the range kept within 1..96
// semitones, the device within 0..127.
TuningSetup TuningSetupOf(std::string_view method, int mpeRange, int device, double diapasonHz = StandardDiapasonHz);

// A control change packed as TMidi's short messages are (status in bits 0-7); channel 1..16.
std::uint32_t ControlChangeMessage(int channel, int controller, int value);
// The null parameter (101 and 100 at 127): later data entries change nothing.
std::vector<std::uint32_t> NullParameterMessages(int channel);
// Registered parameter msb/lsb set to data (data entry 6, and 38 when dataLsb is given), then the
// null parameter.
std::vector<std::uint32_t> RegisteredParameterMessages(int channel, int msb, int lsb, int data,
                                                       std::optional<int> dataLsb = std::nullopt);
// The bend range (registered parameter 0) in whole semitones and 0 cents, then the null parameter.
std::vector<std::uint32_t> BendRangeMessages(int channel, int semitones);
// The MPE configuration message of a lower zone of memberChannels channels (registered parameter 6
// on the manager channel), then the null parameter.
std::vector<std::uint32_t> MpeConfigurationMessages(int memberChannels);
// Tuning bank select (registered parameter 4) then tuning program change (3), then the null
// parameter: a receiver that activates a tuning on the program change finds the bank in force.
std::vector<std::uint32_t> TuningProgramMessages(int channel, int bank, int program);

// The 14-bit bend of a deviation in cents at a range of rangeSemitones each way, rounded to the
// nearest step (at ±48 semitones a step is 0.586 cent) and clamped to the wheel's ends.
int BendValueAtRange(double deviation, int rangeSemitones);

// A frequency as the tuning standard writes it: the equal-tempered key at or below it (at A = 440 Hz
// for key 69), then the fraction of a semitone above it in 16384ths (0.0061 cent).
struct MtsFrequency {
  std::uint8_t Semitone = 0;
  std::uint8_t FractionMsb = 0;
  std::uint8_t FractionLsb = 0;
};
// keyCents: cents above key 0 at A = 440 Hz for key 69 (key × 100 plus the deviation). Rounded to the
// nearest 16384th; below key 0 gives key 0, above the top the highest frequency that can be written
// (7F 7F 7F means "no change" and is never produced).
MtsFrequency MtsFrequencyOf(double keyCents);
// The cents above key 0 that f stands for.
double MtsCents(const MtsFrequency& f);

struct KeyTuning {
  std::uint8_t Key = 0;
  MtsFrequency Frequency;
};
// The real-time single-note tuning change, whole: F0 7F device 08 02 program count
// [key xx yy zz]... F7. At most 127 keys are taken (the count is one data byte).
std::vector<std::uint8_t> SingleNoteTuningMessage(std::uint8_t device, int program, std::span<const KeyTuning> keys);
// The non-real-time bulk tuning dump, whole (408 bytes): F0 7E device 08 01 program, a 16-character
// name (ASCII, padded with spaces; any other character written as '?'), the 128 keys' frequencies,
// the checksum (XOR of the bytes from 7E through the last frequency byte, AND 7F), F7.
std::vector<std::uint8_t> BulkTuningDump(std::uint8_t device, int program, std::string_view name,
                                         const std::array<double, 128>& keyCents);

}  // namespace sonavel
