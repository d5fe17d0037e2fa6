// The reader's one search: a case-insensitive substring search inside a range of the text.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace sonavel {

namespace find_detail {

constexpr char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr std::array<char, 256> FoldTable = [] {
  std::array<char, 256> table{};
  for (int i = 0; i < 256; ++i) table[static_cast<std::size_t>(i)] = Lower(static_cast<char>(i));
  return table;
}();

inline char Fold(char c) { return FoldTable[static_cast<unsigned char>(c)]; }

[[gnu::always_inline]] inline bool MatchesAt(const char* at, std::string_view pattern) {
  for (std::size_t i = 1; i < pattern.size(); ++i) {
    if (Fold(at[i]) != Fold(pattern[i])) return false;
  }
  return true;
}

// Sixteen bytes compared at once (a GCC and Clang extension, on any processor): long stretches
// without a match, such as the rows of a large table searched for the end of the table, pass at a
// fraction of a byte-by-byte look.
using Bytes16 = unsigned char __attribute__((vector_size(16)));

inline Bytes16 Load16(const char* at) {
  Bytes16 bytes;
  std::memcpy(&bytes, at, sizeof bytes);
  return bytes;
}

// One character of a pattern as sixteen lanes compare it: a byte or-ed with Fold matches Wanted,
// so that a letter matches in either case (or-ing 0x20 lowers A-Z) and anything else exactly.
struct LaneChar {
  Bytes16 Fold;
  Bytes16 Wanted;
  explicit LaneChar(char c) {
    const bool letter = Lower(c) != Upper(c);
    std::memset(&Fold, letter ? 0x20 : 0, sizeof Fold);
    std::memset(&Wanted, static_cast<unsigned char>(letter ? Lower(c) : c), sizeof Wanted);
  }
  LaneChar() : LaneChar('\0') {}
};

// All ones in the lanes where the byte matches.
[[gnu::always_inline]] inline Bytes16 LanesEqual(const char* at, const LaneChar& c) {
  return reinterpret_cast<Bytes16>((Load16(at) | c.Fold) == c.Wanted);
}

inline bool AnyLane(Bytes16 lanes) {
  std::uint64_t halves[2];
  std::memcpy(halves, &lanes, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

// Finds the next place where a given character stands, remembering the last answer so that a
// scan never looks at the same bytes twice.
class NextOf {
 public:
  NextOf(char c, const char* last) : c_(c), last_(last) {}
  const char* From(const char* cursor) {
    if (known_ && (hit_ == nullptr || hit_ >= cursor)) return hit_;
    known_ = true;
    hit_ = static_cast<const char*>(std::memchr(cursor, c_, static_cast<std::size_t>(last_ - cursor) + 1));
    return hit_;
  }

 private:
  char c_;
  const char* last_;
  const char* hit_ = nullptr;
  bool known_ = false;
};

}  // namespace find_detail

// Position of the first match of `pattern` (ASCII letters compared without case) lying wholly inside
// [from, from + length) of `text`, or -1. Positions are signed 32-bit; -1 means "not found", so:
// - from == -1 finds nothing (the range starts at a position that was not found);
// - from + length == -1 runs to the end of the text (the range ends at a position not found);
// - any other range whose end lies before its start finds nothing.
// The scan stops at the first match: its cost is the distance scanned, never the whole text.
// Inline, so that each call site is specialised for its pattern.
[[gnu::always_inline]] inline std::int32_t FindFrom(std::string_view text, std::string_view pattern, std::int32_t from,
                                                  std::int64_t length) {
  using namespace find_detail;
  if (from < 0 || pattern.empty()) return -1;
  const std::int64_t size = static_cast<std::int64_t>(text.size());
  std::int64_t end = static_cast<std::int64_t>(from) + length;
  if (end == -1) end = size;
  end = std::min(end, size);
  if (end < from) return -1;
  const std::int64_t plen = static_cast<std::int64_t>(pattern.size());
  if (end - from < plen) return -1;

  const char* base = text.data();
  const char* cursor = base + from;
  const char* last = base + (end - plen);  // the last place a match may start
  // Most searches of a read end within a few bytes (the next tag of a cell): those are looked at
  // one place after another, and only a longer search goes on by chunks.
  const char* nearby = last - cursor > 31 ? cursor + 31 : last;
  for (; cursor <= nearby; ++cursor) {
    if (Fold(*cursor) == Fold(pattern[0]) && MatchesAt(cursor, pattern)) return static_cast<std::int32_t>(cursor - base);
  }
  if (cursor > last) return -1;
  if (plen >= 2) {
    // Chunks of sixteen places, filtered on the pattern's first four characters at most; each
    // chunk's loads stay inside the range.
    const std::int64_t filtered = std::min<std::int64_t>(plen, 4);
    LaneChar chars[4];
    for (std::int64_t j = 0; j < filtered; ++j) chars[j] = LaneChar(pattern[static_cast<std::size_t>(j)]);
    const char* lastChunk = end - from >= 16 + filtered - 1 ? base + (end - 16 - (filtered - 1)) : nullptr;
    for (; lastChunk && cursor <= lastChunk; cursor += 16) {
      Bytes16 lanes = LanesEqual(cursor, chars[0]);
      for (std::int64_t j = 1; j < filtered; ++j) lanes &= LanesEqual(cursor + j, chars[j]);
      if (!AnyLane(lanes)) continue;
      for (const char* at = cursor; at < cursor + 16 && at <= last; ++at) {
        if (Fold(*at) == Fold(pattern[0]) && MatchesAt(at, pattern)) return static_cast<std::int32_t>(at - base);
      }
    }
    if (cursor > last) return -1;
  }
  const char lower = Lower(pattern[0]);
  const char upper = Upper(pattern[0]);
  if (lower == upper) {
    // The tags' first character is no letter. Candidates are usually a few bytes apart: look at
    // the bytes one by one, and leave a stretch with no candidate in its first 64 bytes to memchr.
    while (cursor <= last) {
      const char* nearEnd = last - cursor > 63 ? cursor + 63 : last;
      for (; cursor <= nearEnd; ++cursor) {
        if (*cursor == lower && MatchesAt(cursor, pattern)) return static_cast<std::int32_t>(cursor - base);
      }
      if (cursor > last) return -1;
      cursor = static_cast<const char*>(std::memchr(cursor, lower, static_cast<std::size_t>(last - cursor) + 1));
      if (!cursor) return -1;
    }
    return -1;
  }
  NextOf nextLower(lower, last);
  NextOf nextUpper(upper, last);
  while (cursor <= last) {
    const char* a = nextLower.From(cursor);
    const char* b = nextUpper.From(cursor);
    const char* hit = !a ? b : !b ? a : std::min(a, b);
    if (!hit) return -1;
    if (MatchesAt(hit, pattern)) return static_cast<std::int32_t>(hit - base);
    cursor = hit + 1;
  }
  return -1;
}

// The same over a range written (start, end): from = start, length = end - start.
[[gnu::always_inline]] inline std::int32_t FindIn(std::string_view text, std::string_view pattern, std::int32_t start,
                           std::int32_t end) {
  return FindFrom(text, pattern, start, static_cast<std::int64_t>(end) - start);
}

}  // namespace sonavel
