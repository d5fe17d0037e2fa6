#include <gtest/gtest.h>

#include "consort_fixture.h"

namespace sonavel {
namespace {

using testing::ConsortFixture;
using Rows = std::vector<std::vector<std::string>>;

TEST(ResolveColumns, Cases) {
  struct Case {
    const char* name;
    Rows before;
    Rows after;
  };
  const Case cases[] = {
      {"run of holds", {{"1", "1/2", "1/2"}, {"A", "=", "="}}, {{"2"}, {"A"}}},
      {"thirds", {{"1/2", "1/3"}, {"A", "="}}, {{"5/6"}, {"A"}}},
      {"sum to one", {{"3/4", "1/4"}, {"A", "="}}, {{"1"}, {"A"}}},
      {"reduced sum", {{"1/2", "3/4"}, {"A", "="}}, {{"5/4"}, {"A"}}},
      {"partial hold", {{"1", "1"}, {"A", "="}, {"C", "D"}}, {{"1", "1"}, {"A", "="}, {"C", "D"}}},
      {"held glides", {{"1", "1", "1"}, {"A", "=~", "B"}, {"C", "=~", "D"}},
       {{"2", "1"}, {"A", "B"}, {"C", "D"}}},
      {"last column", {{"1", "1"}, {"A", "="}, {"C", "="}}, {{"2"}, {"A"}, {"C"}}},
      {"empty cell", {{"1", "1"}, {"A", ""}}, {{"1", "1"}, {"A", ""}}},
      {"no voice", {{"1", "1/2", "1/4"}}, {{"7/4"}}},
      {"column 0 stays", {{"1", "1"}, {"=", "A"}}, {{"1", "1"}, {"=", "A"}}},
      {"middle run", {{"1", "1", "1", "1/2"}, {"A", "=", "=", "B"}}, {{"3", "1/2"}, {"A", "B"}}},
  };
  for (const auto& c : cases) {
    ConsortFixture f(c.before);
    const bool expectMerge = c.before[0].size() != c.after[0].size();
    // Checked first, so that the flags show whether the command made them stale (a tablature that
    // does not read has them false from the start).
    f.consort->CheckSyntax(false);
    const bool syntaxOk = f.consort->SyntaxOk();
    const bool lastCellOk = f.consort->LastCellOk();
    EXPECT_EQ(f.consort->ResolveColumns(), expectMerge) << c.name;
    ASSERT_EQ(f.grid.ColCount(), static_cast<int>(c.after[0].size())) << c.name;
    for (std::size_t r = 0; r < c.after.size(); ++r) EXPECT_EQ(f.Row(static_cast<int>(r)), c.after[r]) << c.name;
    // A merge is an edit: it leaves the cells unchecked and the tablature modified.
    EXPECT_EQ(f.consort->IsModified(), expectMerge) << c.name;
    EXPECT_EQ(f.consort->SyntaxOk(), syntaxOk && !expectMerge) << c.name;
    EXPECT_EQ(f.consort->LastCellOk(), lastCellOk && !expectMerge) << c.name;
  }
}

TEST(ResolveColumns, SumThatDoesNotFitIsLeftUnmerged) {
  ConsortFixture f({{"2147483647", "1", "1", "1"}, {"A", "=", "B", "="}});
  EXPECT_TRUE(f.consort->ResolveColumns());
  // 2147483647 + 1 does not fit in 32 bits: that hold stays; the later one merges.
  EXPECT_EQ(f.Row(0), (std::vector<std::string>{"2147483647", "1", "2"}));
  EXPECT_EQ(f.Row(1), (std::vector<std::string>{"A", "=", "B"}));
}

TEST(ResolveColumns, CurrentColumnStaysInsideTheGrid) {
  ConsortFixture f({{"1", "1", "1", "1"}, {"A", "=", "=", "="}});
  f.consort->GoToColumn(3);
  f.consort->ResolveColumns();
  EXPECT_EQ(f.grid.ColCount(), 1);
  EXPECT_EQ(f.consort->CurrentColumn(), 0);
  // The cells of the lost columns are gone; the next check rebuilds the links.
  f.consort->CheckSyntax(false);
  EXPECT_TRUE(f.consort->SyntaxOk());
}

}  // namespace
}  // namespace sonavel
