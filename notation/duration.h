// Column durations: fractions of a beat written "n" or "n/d".
#pragma once
#include <cstdint>
#include <string_view>

namespace sonavel {

struct Fraction {
  std::int32_t Numerator = 1;
  std::int32_t Denominator = 1;
};

// Parses a duration cell. Keeps only '/' and digits. A missing or unreadable numerator is 1 ('/4' is
// 1/4, digits beyond 32 bits too); a missing or unreadable denominator is 1; a zero denominator is kept.
Fraction ParseDuration(std::string_view text);

// Divides out the common prime factors up to 101, in place. 0/x becomes 0/1.
void ReduceFraction(std::int32_t& numerator, std::int32_t& denominator);

// Whether a duration cell is written as the notation means it: "n" or "n/d", whole numbers above 0
// within 32 bits, spaces allowed around them. A text that ParseDuration reads all the same, as
// "1,5" or "1.5" (15), "0" or "1/0", is not.
bool IsWellWrittenDuration(std::string_view text);
// What the check says of a duration that is not well written.
inline constexpr const char* BadDurationMessage =
    "Durée mal écrite : une durée s'écrit n ou n/d temps, en nombres entiers au-dessus de 0 (un temps et demi : 3/2)";

// The beats of a fraction; a zero denominator gives a column of no duration.
double FractionBeats(Fraction f);

// "n" when d is 1, else "n/d".
std::string FractionText(std::int64_t numerator, std::int64_t denominator);

}  // namespace sonavel
