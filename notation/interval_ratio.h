// The interval between two exact pitches: as a ratio of whole numbers, read off the exponents of 2, 3
// and 5 (never guessed back from cents), and as a size in cents.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "notation/exact_pitch.h"

namespace sonavel {

// `upper` over `lower`: the exponents of their quotient. Descending when `upper` is the lower pitch.
ExactPitch IntervalBetween(const ExactPitch& lower, const ExactPitch& upper);

// The interval's size in cents; negative for a descending interval.
double IntervalCents(const ExactPitch& interval);

// A ratio in lowest terms: the primes of the numerator and of the denominator never meet.
struct Ratio {
  std::uint64_t Numerator = 1;
  std::uint64_t Denominator = 1;
  bool operator==(const Ratio&) const = default;
};

// The interval as a ratio of whole numbers, when both terms fit in 64 bits.
std::optional<Ratio> IntervalAsRatio(const ExactPitch& interval);

// "5/4", "81/64", "4/5" (a descending major third), "2/1" (the octave), "1/1" (the unison). When a
// term is too large to write out, the prime powers instead: "3^41/2^64".
std::string RatioText(const ExactPitch& interval);

// The ratio as products of prime powers, a product of several in parentheses: "3^15 / (2^16 · 5^3)".
std::string FactorizedText(const ExactPitch& interval);

}  // namespace sonavel
