#include <gtest/gtest.h>

#include "notation/cell_text.h"
#include "notation/duration.h"

namespace sonavel {
namespace {

TEST(Duration, Parse) {
  struct Row { const char* text; int n; int d; };
  const Row rows[] = {{"", 1, 1},        {"2", 2, 1},         {"3/", 3, 1},        {"1/2/3", 1, 1},
                      {" 3 / 8 ", 3, 8}, {"-1/2", 1, 2},      {"1.5", 15, 1},      {"1/0", 1, 0},
                      {"/4", 1, 4},      {"abc", 1, 1},       {"99999999999", 1, 1}, {"3/99999999999", 3, 1},
                      {"2147483647/3", 2147483647, 3}};
  for (const auto& r : rows) {
    const Fraction f = ParseDuration(r.text);
    EXPECT_EQ(f.Numerator, r.n) << '"' << r.text << '"';
    EXPECT_EQ(f.Denominator, r.d) << '"' << r.text << '"';
  }
  EXPECT_EQ(FractionBeats(ParseDuration("1/0")), 0.0);
}

// What the check accepts: whole numbers above 0, "n" or "n/d"; a French "1,5" or an English "1.5"
// (read as 15), a zero, a sign or a letter are faults.
TEST(Duration, WellWritten) {
  const struct {
    const char* text;
    bool ok;
  } rows[] = {{"1", true},   {"3/2", true},   {" 3 / 8 ", true}, {"2147483647/3", true},
              {"1,5", false}, {"1.5", false},  {"0", false},      {"1/0", false},
              {"0/4", false}, {"", false},     {"3/", false},     {"/4", false},
              {"1/2/3", false}, {"-1/2", false}, {"+2", false},   {"2 temps", false},
              {"99999999999", false}, {"3/99999999999", false}};
  for (const auto& r : rows) EXPECT_EQ(IsWellWrittenDuration(r.text), r.ok) << '"' << r.text << '"';
}

TEST(Duration, Reduce) {
  struct Row { int n, d, rn, rd; };
  const Row rows[] = {{6, 8, 3, 4}, {0, 7, 0, 1}, {178, 356, 1, 2}, {206, 412, 103, 206},
                      {5, 0, 5, 0}, {16, 16, 1, 1}, {10, 8, 5, 4}, {101 * 4, 101 * 8, 1, 2}};
  for (const auto& r : rows) {
    std::int32_t n = r.n, d = r.d;
    ReduceFraction(n, d);
    EXPECT_EQ(n, r.rn) << r.n << '/' << r.d;
    EXPECT_EQ(d, r.rd) << r.n << '/' << r.d;
  }
}

TEST(CellText, Filter) {
  struct Row { const char* in; const char* out; };
  const Row rows[] = {{"a 3#", "3#"}, {"Bb", "Bb"}, {"c", ""}, {"E3-1 ~", "E3-1~"},
                      {"é=S", "=S"},  {"Ax+2", "A+2"}, {"#+-0123456789=ABCDEFGSb~", "#+-0123456789=ABCDEFGSb~"}};
  for (const auto& r : rows) EXPECT_EQ(FilterCellText(r.in), r.out) << r.in;
}

}  // namespace
}  // namespace sonavel
