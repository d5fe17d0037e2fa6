// Between the grid and the tablature value: filling, reading back, and the signature question.
#include "consort/grid_tablature.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "consort/memory_grid.h"

namespace sonavel {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Every grid starts with rows 0 and 3 already written, so filling must drop old rows and texts; an
// empty value still leaves one empty cell.
TEST(GridTablatureTest, FillingReplacesEverythingTheGridHeld) {
  const struct {
    const char* Name;
    Rows Given;
    Rows Shown;
  } cases[] = {
      {"smaller", {{""}, {"A"}}, {{""}, {"A"}}},
      {"larger", {{"1", "1/2", "3", "4"}, {"A", "", "=", "S"}, {"B", "C", "D", "E"}, {"", "", "", ""}, {"F", "", "", ""}},
       {{"1", "1/2", "3", "4"}, {"A", "", "=", "S"}, {"B", "C", "D", "E"}, {"", "", "", ""}, {"F", "", "", ""}}},
      {"no rows at all", {}, {{""}}},
  };
  for (const auto& c : cases) {
    MemoryGrid grid;
    grid.SetRow(0, {"9", "9", "9"});
    grid.SetRow(3, {"x", "y", "z"});
    const int repaints = grid.Repaints();
    Rows rows = c.Given;
    FillGrid(grid, std::move(rows));
    EXPECT_EQ(GridRows(grid), c.Shown) << c.Name;
    // Each fill repaints exactly once.
    EXPECT_EQ(grid.Repaints(), repaints + 1) << c.Name;
  }
}

// Found says whether the signature was found; Given is the scripted answer; Shown and Questions
// are the expected result and the expected number of questions asked.
struct SignatureCase {
  bool Found;
  Answer Given;
  bool Shown;
  std::size_t Questions;
};

TEST(GridTablatureTest, TheSignatureQuestionIsAskedOnlyWithoutTheSignature) {
  const SignatureCase cases[] = {
      {true, Answer::No, true, 0},
      {false, Answer::Yes, true, 1},
      {false, Answer::No, false, 1},
  };
  for (const auto& c : cases) {
    ScriptedPrompts prompts(c.Given);
    EXPECT_EQ(AcceptSignature(c.Found, prompts), c.Shown);
    ASSERT_EQ(prompts.AskedList().size(), c.Questions);
    // When no question was asked there is no text, kind or choice to check.
    if (c.Questions == 0) continue;
    EXPECT_EQ(prompts.AskedList()[0].Text, "Signature introuvable. Continuer ?");
    EXPECT_EQ(prompts.AskedList()[0].Kind, PromptKind::Warning);
    EXPECT_EQ(prompts.AskedList()[0].Choices, Buttons::YesNo);
  }
}

}  // namespace
}  // namespace sonavel
