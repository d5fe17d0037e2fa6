// The time signature of a tablature, read from the first line of its measure line.
#pragma once
#include <cstdint>
#include <string_view>

namespace sonavel {

struct TimeSignature {
  std::uint8_t Numerator = 2;
  std::uint8_t Denominator = 2;
};

// Keeps only '/' and the digits of the first line; without '/' the signature is 2/2. The numerator
// is the number before the first '/', the denominator the number in at most the two characters after
// it; each keeps its low 8 bits. An empty or unreadable number throws MidiFileError with the text
// "'%s' n'est pas une valeur entière correcte".
TimeSignature Mesure(std::string_view caption);

}  // namespace sonavel
