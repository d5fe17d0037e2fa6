#include "notation/interval_ratio.h"

#include <limits>
#include <utility>

namespace sonavel {
namespace {

// One side of the fraction: the product of the primes raised to the exponents that are positive.
std::optional<std::uint64_t> Term(std::int64_t two, std::int64_t three, std::int64_t five) {
  constexpr std::uint64_t Max = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t product = 1;
  for (const auto& [base, exponent] : {std::pair<std::uint64_t, std::int64_t>{2, two}, {3, three}, {5, five}}) {
    for (std::int64_t i = 0; i < exponent; ++i) {
      if (product > Max / base) return std::nullopt;
      product *= base;
    }
  }
  return product;
}

void AppendPower(std::string& text, char prime, std::int64_t exponent) {
  if (exponent <= 0) return;
  if (!text.empty()) text += "\xC2\xB7";  // a middle dot between the factors
  text += prime;
  if (exponent > 1) text += "^" + std::to_string(exponent);
}

std::string Powers(std::int64_t two, std::int64_t three, std::int64_t five) {
  std::string text;
  AppendPower(text, '2', two);
  AppendPower(text, '3', three);
  AppendPower(text, '5', five);
  return text.empty() ? "1" : text;
}

// The product of the powers of one side, spaced for reading, in parentheses when there are several.
std::string SpacedPowers(std::int64_t two, std::int64_t three, std::int64_t five) {
  std::string text;
  int factors = 0;
  for (const auto& [prime, exponent] : {std::pair<char, std::int64_t>{'2', two}, {'3', three}, {'5', five}}) {
    if (exponent <= 0) continue;
    if (factors++ > 0) text += " \xC2\xB7 ";
    text += prime;
    if (exponent > 1) text += "^" + std::to_string(exponent);
  }
  if (factors == 0) return "1";
  return factors > 1 ? "(" + text + ")" : text;
}

}  // namespace

ExactPitch IntervalBetween(const ExactPitch& lower, const ExactPitch& upper) {
  return {upper.Two - lower.Two, upper.Three - lower.Three, upper.Five - lower.Five};
}

double IntervalCents(const ExactPitch& interval) { return static_cast<double>(1200.0L * interval.Octaves()); }

std::optional<Ratio> IntervalAsRatio(const ExactPitch& r) {
  const auto numerator = Term(r.Two, r.Three, r.Five);
  const auto denominator = Term(-r.Two, -r.Three, -r.Five);
  if (!numerator || !denominator) return std::nullopt;
  return Ratio{*numerator, *denominator};
}

std::string RatioText(const ExactPitch& r) {
  if (const auto ratio = IntervalAsRatio(r)) {
    return std::to_string(ratio->Numerator) + "/" + std::to_string(ratio->Denominator);
  }
  return Powers(r.Two, r.Three, r.Five) + "/" + Powers(-r.Two, -r.Three, -r.Five);
}

std::string FactorizedText(const ExactPitch& r) {
  return SpacedPowers(r.Two, r.Three, r.Five) + " / " + SpacedPowers(-r.Two, -r.Three, -r.Five);
}

}  // namespace sonavel
