/*
 * Searches, without regard to ASCII case, for a pattern whose match lies wholly inside a range of
 * the text. FindFrom first settles the range. It then asks two NextOf scanners, one for each case
 * of the pattern's first character, for their next positions. At the earlier of the two it
 * compares the rest of the pattern.
 */
#include "tabfile/find_from.h"

#include <algorithm>
#include <cstring>

namespace sonavel {
namespace {

// ASCII only: bytes outside A-Z, such as those of UTF-8 letters, are compared exactly.
constexpr char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Starts at 1 because the caller has matched the first character; a hit never lies past last, so
// every byte compared is inside the text.
bool MatchesAt(const char* at, std::string_view pattern) {
  for (std::size_t i = 1; i < pattern.size(); ++i) {
    if (Lower(at[i]) != Lower(pattern[i])) return false;
  }
  return true;
}

// Finds the next place where a given character stands, remembering the last answer so that a
// scan never looks at the same bytes twice.
class NextOf {
 public:
  NextOf(char c, const char* last) : c_(c), last_(last) {}
  const char* From(const char* cursor) {
    // A null hit means the character does not occur up to last, so that answer holds for any later
    // cursor.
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

}  // namespace

std::int32_t FindFrom(std::string_view text, std::string_view pattern, std::int32_t from, std::int64_t length) {
  if (from < 0 || pattern.empty()) return -1;
  const std::int64_t size = static_cast<std::int64_t>(text.size());
  std::int64_t end = static_cast<std::int64_t>(from) + length;
  // A from of 10 with a length of -11 gives -1, so the range runs to the end of the text.
  if (end == -1) end = size;
  end = std::min(end, size);
  if (end < from) return -1;
  const std::int64_t plen = static_cast<std::int64_t>(pattern.size());
  if (end - from < plen) return -1;

  const char* base = text.data();
  const char* cursor = base + from;
  const char* last = base + (end - plen);  // the last place a match may start
  const char lower = Lower(pattern[0]);
  const char upper = Upper(pattern[0]);
  NextOf nextLower(lower, last);
  NextOf nextUpper(upper, last);
  while (cursor <= last) {
    const char* a = nextLower.From(cursor);
    const char* b = lower == upper ? a : nextUpper.From(cursor);
    const char* hit = !a ? b : !b ? a : std::min(a, b);
    if (!hit) return -1;
    if (MatchesAt(hit, pattern)) return static_cast<std::int32_t>(hit - base);
    cursor = hit + 1;
  }
  return -1;
}

}  // namespace sonavel
