// The parsed meaning of one voice cell.
#pragma once
#include <cstdint>
#include <string_view>

namespace sonavel {

class TCellule {
 public:
  TCellule(TCellule* prev, std::int32_t row, std::int32_t col);

  // Parses the text of the cell; true when no error was found. `prev` is the voice's cell of the
  // previous column (null in the first column), already parsed: a hold, an octave left out and a
  // glide read its fields, so the cells of a voice are parsed from left to right. In the Pythagorean
  // mode the comma corrections are ignored.
  bool Parse(std::string_view text, const TCellule* prev, bool pythagorean);

  // The full-width MIDI key of a sounding cell; outside 0..127 it is neither played nor written.
  std::int64_t Key() const;
  // The octave with the reduction's shift, at full width.
  std::int64_t SoundingOctave() const { return static_cast<std::int64_t>(Octave) + OctaveShift; }

  TCellule* Prev = nullptr;  // same voice, previous column, as linked by the model; not owned
  bool IsSilence = false;
  bool IsHold = false;
  bool GlissStart = false;
  bool GlissTarget = false;
  std::int32_t Row = 0;
  std::int32_t Col = 0;
  std::uint8_t PitchClass = 9;
  std::uint8_t Velocity = 64;
  std::int32_t Octave = 0;
  std::int32_t OctaveShift = 0;
  double Deviation = 0.0;
  // One of cell_messages, or empty. A view of a constant rather than a string of its own keeps the
  // cell a plain value: a grid's hundreds of thousands of cells are made and copied without one
  // allocation or string copy each.
  std::string_view ErrorText;
};

// A glide in the last column has no note to reach: the cell that starts it is at fault. False when
// the cell is (or already was) faulty.
bool CheckLastColumn(TCellule& cell);

// The parser's messages, as the user reads them.
namespace cell_messages {
inline constexpr const char* Empty = "Aucune indication dans la cellule.";
inline constexpr const char* ExtraGlide = "~ surnuméraire";
inline constexpr const char* TwoLetters = "Note exprimée plusieurs fois";
inline constexpr const char* BadCorrection = " correction mal exprimée";
inline constexpr const char* NoLetter = "Note non trouvée";
inline constexpr const char* BadGlide = "glissando mal employé";
inline constexpr const char* OutsideKeys = "Note hors des touches MIDI (0 à 127) : elle ne peut être jouée";
}  // namespace cell_messages

}  // namespace sonavel
