#include "notation/duration.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <string>

namespace sonavel {
namespace {

// Reads the whole text as a non-negative 32-bit integer; false when it is empty, holds anything but
// digits, or overflows.
bool ReadInt32(std::string_view text, std::int32_t& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

}  // namespace

Fraction ParseDuration(std::string_view text) {
  Fraction f;
  std::string kept;
  kept.reserve(text.size());
  for (char ch : text) {
    if (ch == '/' || (ch >= '0' && ch <= '9')) kept.push_back(ch);
  }
  if (kept.empty()) return f;
  const auto slash = kept.find('/');
  if (slash == std::string::npos) {
    if (!ReadInt32(kept, f.Numerator)) f.Numerator = 1;
    return f;
  }
  if (!ReadInt32(std::string_view(kept).substr(0, slash), f.Numerator)) f.Numerator = 1;
  if (!ReadInt32(std::string_view(kept).substr(slash + 1), f.Denominator)) f.Denominator = 1;
  return f;
}

bool IsWellWrittenDuration(std::string_view text) {
  std::string kept;
  for (const char ch : text) {
    if (ch == ' ' || ch == '\t') continue;
    if (ch != '/' && (ch < '0' || ch > '9')) return false;
    kept.push_back(ch);
  }
  const auto slash = kept.find('/');
  std::int32_t numerator = 0;
  std::int32_t denominator = 1;
  if (!ReadInt32(std::string_view(kept).substr(0, slash), numerator)) return false;
  if (slash != std::string::npos && !ReadInt32(std::string_view(kept).substr(slash + 1), denominator)) return false;
  return numerator > 0 && denominator > 0;
}

void ReduceFraction(std::int32_t& numerator, std::int32_t& denominator) {
  static constexpr std::array<std::int32_t, 26> primes = {2,  3,  5,  7,  11, 13, 17, 19, 23,
                                                          29, 31, 37, 41, 43, 47, 53, 59, 61,
                                                          67, 71, 73, 79, 83, 89, 97, 101};
  std::size_t i = 0;
  while (i < primes.size()) {
    const std::int32_t p = primes[i];
    const std::int64_t absNumerator = std::llabs(static_cast<std::int64_t>(numerator));
    if (absNumerator < p || p > denominator) break;
    if (numerator % p == 0 && denominator % p == 0) {
      numerator /= p;
      denominator /= p;
    } else {
      ++i;
    }
  }
  if (numerator == 0) denominator = 1;
}

double FractionBeats(Fraction f) {
  if (f.Denominator == 0) return 0.0;
  return static_cast<double>(f.Numerator) / static_cast<double>(f.Denominator);
}

std::string FractionText(std::int64_t numerator, std::int64_t denominator) {
  if (denominator == 1) return std::to_string(numerator);
  return std::to_string(numerator) + "/" + std::to_string(denominator);
}

}  // namespace sonavel
