// The reader's one search: a case-insensitive substring search inside a range of the text.
#pragma once
#include <cstdint>
#include <string_view>

namespace sonavel {

// Position of the first match of `pattern` (ASCII letters compared without case) lying wholly inside
// [from, from + length) of `text`, or -1. Positions are signed 32-bit; -1 means "not found", so:
// - from == -1 finds nothing (the range starts at a position that was not found);
// - from + length == -1 runs to the end of the text (the range ends at a position not found);
// - any other range whose end lies before its start finds nothing.
// The scan stops at the first match: its cost is the distance scanned, never the whole text.
std::int32_t FindFrom(std::string_view text, std::string_view pattern, std::int32_t from, std::int64_t length);

// The same over a range written (start, end): from = start, length = end - start.
inline std::int32_t FindIn(std::string_view text, std::string_view pattern, std::int32_t start,
                           std::int32_t end) {
  return FindFrom(text, pattern, start, static_cast<std::int64_t>(end) - start);
}

}  // namespace sonavel
