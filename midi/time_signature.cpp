#include "midi/time_signature.h"

#include <charconv>
#include <string>

#include "midi/midi_file_error.h"

namespace sonavel {
namespace {

std::uint8_t LowByte(std::string_view digits) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    throw MidiFileError(Message{MessageId::NotAnInteger, {std::string(digits)}});
  }
  return static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace

TimeSignature Mesure(std::string_view caption) {
  TimeSignature result;
  const std::string_view line = caption.substr(0, caption.find_first_of("\r\n"));
  std::string s;
  for (const char c : line) {
    if (c == '/' || (c >= '0' && c <= '9')) s.push_back(c);
  }
  const auto slash = s.find('/');
  if (slash == std::string::npos) return result;
  result.Numerator = LowByte(std::string_view(s).substr(0, slash));
  result.Denominator = LowByte(std::string_view(s).substr(slash + 1, 2));
  return result;
}

}  // namespace sonavel
