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

// The beats of a fraction; a zero denominator gives a column of no duration.
double FractionBeats(Fraction f);

// "n" when d is 1, else "n/d".
std::string FractionText(std::int64_t numerator, std::int64_t denominator);

}  // namespace sonavel
