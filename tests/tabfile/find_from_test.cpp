#include "tabfile/find_from.h"

#include <gtest/gtest.h>

#include <string>

namespace sonavel {
namespace {

struct FindCase {
  const char* Name;
  std::string Text;
  std::string Pattern;
  std::int32_t From;
  std::int64_t Length;
  std::int32_t Expected;
};

TEST(FindFromTest, TableOfRanges) {
  const std::string html = "<html><TABLE><tr><Th>1</th></tr></Table></html>";
  const FindCase cases[] = {
      {"upper pattern, mixed text", html, "<table", 0, 48, 6},
      {"lower pattern, upper text", html, "<th", 0, 48, 17},
      {"first match wins", "aXaXa", "a", 1, 4, 2},
      {"start -1 finds nothing", html, "<table", -1, 100, -1},
      {"end -1 runs to the end of the text", html, "</table", 5, -6, 32},
      {"end -1 from 0", html, "html", 0, -1, 1},
      {"end before start finds nothing", html, "<tr", 20, -5, -1},
      {"empty range finds nothing", html, "<", 6, 0, -1},
      {"match must lie wholly inside", "abcdef", "cde", 0, 4, -1},
      {"match ending at the range's end", "abcdef", "cde", 0, 5, 2},
      {"match before the start is not seen", "abcabc", "abc", 1, 5, 3},
      {"range beyond the text is cut at its end", "abc", "c", 0, 1000, 2},
      {"start beyond the text", "abc", "c", 10, 2, -1},
      {"no match", html, "<caption", 0, 48, -1},
      {"non-letters compare exactly", "a/tr /TR", "/TR", 0, 8, 1},
      {"pattern longer than the range", "abc", "abcd", 0, 3, -1},
      {"empty text", "", "a", 0, 0, -1},
      {"accented bytes are not folded", "\xC3\x89t\xC3\xA9", "\xC3\xA9", 0, 5, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindFrom(c.Text, c.Pattern, c.From, c.Length), c.Expected) << c.Name;
  }
}

TEST(FindFromTest, RangeWrittenAsStartAndEnd) {
  const std::string text = "<TR><TD>a</TD></TR><TR>";
  EXPECT_EQ(FindIn(text, "<td", 0, 14), 4);
  EXPECT_EQ(FindIn(text, "<tr", 1, -1), 19);  // the end was not found: to the end of the text
  EXPECT_EQ(FindIn(text, "<tr", -1, 20), -1);
  EXPECT_EQ(FindIn(text, "<tr", 10, 5), -1);
}

// Candidates of either case must not be rescanned: many near misses of one case and a far match of
// the other still find the right position.
TEST(FindFromTest, ManyNearMissesOfBothCases) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "T<t<";
  text += "tR";
  EXPECT_EQ(FindFrom(text, "TR", 0, -1), 4000);
  EXPECT_EQ(FindFrom(text, "<tR", 0, -1), 3999);
  EXPECT_EQ(FindFrom(text, "tr<", 0, -1), -1);
}

// The plain definition: the first position in the range where every character matches, ASCII
// letters without case.
std::int32_t FindByDefinition(const std::string& text, const std::string& pattern, std::int32_t from,
                              std::int32_t end) {
  const auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::int32_t at = from; at + static_cast<std::int32_t>(pattern.size()) <= end; ++at) {
    bool all = true;
    for (std::size_t i = 0; i < pattern.size() && all; ++i) all = fold(text[at + i]) == fold(pattern[i]);
    if (all) return at;
  }
  return -1;
}

// Long texts are searched sixteen places at a time: matches, near misses and range ends fall on
// every place of a chunk and across chunk boundaries.
TEST(FindFromTest, EveryRangeOfALongTextAsByDefinition) {
  std::string text;
  for (int i = 0; i < 7; ++i) text += "<TD>C3</TD><td x>=</Td></tr>\r\n<TR>";
  text += "</TABLE></table";
  const char* const patterns[] = {"</Table", "</TR", "<TR", "<TD", "</TD", "TR", "/tr", "<t", "e"};
  for (const std::string pattern : patterns) {
    for (std::int32_t from = 0; from < 40; ++from) {
      for (std::int32_t end = from; end <= static_cast<std::int32_t>(text.size()); ++end) {
        ASSERT_EQ(FindIn(text, pattern, from, end), FindByDefinition(text, pattern, from, end))
            << pattern << " in [" << from << ", " << end << ")";
      }
    }
  }
}

}  // namespace
}  // namespace sonavel
