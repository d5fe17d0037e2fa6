// The parsed meaning of one voice cell.
#pragma once
#include <cstdint>
#include <string>

namespace sonavel {

class TabGrid;
class Prompts;

class TCellule {
 public:
  TCellule(TCellule* prev, std::int32_t row, std::int32_t col);

  // Parses the text of the grid cell at (Col, Row); true when no error was found.
  // The cells of a voice must be parsed from left to right: a cell reads the fields of Prev.
  bool Parse(const TabGrid& grid, bool pythagorean);
  // Shows ErrorText in a message box with an OK button.
  void ShowError(Prompts& prompts) const;

  // The full-width MIDI key of a sounding cell; outside 0..127 it is neither played nor written.
  std::int64_t Key() const;
  // The octave with the reduction's shift, at full width.
  std::int64_t SoundingOctave() const { return static_cast<std::int64_t>(Octave) + OctaveShift; }

  TCellule* Prev = nullptr;  // same voice, previous column; not owned
  bool IsSilence = false;
  bool IsHold = false;
  bool GlissStart = false;
  bool GlissTarget = false;
  std::int32_t Row = 0;
  std::int32_t Col = 0;
  std::uint8_t PitchClass = 9;
  std::int32_t Octave = 0;
  std::int32_t OctaveShift = 0;
  double Deviation = 0.0;
  std::uint8_t Velocity = 64;
  std::string ErrorText;
};

// The parser's messages, as the user reads them.
namespace cell_messages {
inline constexpr const char* Empty = "Aucune indication dans la cellule.";
inline constexpr const char* ExtraGlide = "~ surnuméraire";
inline constexpr const char* TwoLetters = "Note exprimée plusieurs fois";
inline constexpr const char* BadCorrection = " correction mal exprimée";
inline constexpr const char* NoLetter = "Note non trouvée";
inline constexpr const char* BadGlide = "glissando mal employé";
}  // namespace cell_messages

}  // namespace sonavel
