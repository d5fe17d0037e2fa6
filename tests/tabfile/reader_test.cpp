#include "tabfile/chaine_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "notation/memory_grid.h"
#include "tabfile/html_writer.h"
#include "tabfile/tablature_file.h"
#include "tabfile/windows1252.h"

namespace sonavel {
namespace {

using Rows = std::vector<std::vector<std::string>>;

struct ReadResult {
  bool Filled = false;
  MemoryGrid Grid;
  RecordedSettings Host;
  ScriptedPrompts Prompts;
};

void Read(ReadResult& r, const std::string& text, Answer answer = Answer::Yes) {
  r.Prompts.Script(answer);
  TChaineSource source(text);
  r.Filled = source.ReadTablature(r.Grid, r.Prompts, r.Host);
}

Rows Texts(const TabGrid& grid) {
  Rows rows(static_cast<std::size_t>(grid.RowCount()));
  for (int r = 0; r < grid.RowCount(); ++r) {
    for (int c = 0; c < grid.ColCount(); ++c) rows[static_cast<std::size_t>(r)].push_back(grid.Cell(c, r));
  }
  return rows;
}

const std::string Signed = "<META CONTENT=\"Sonavia\">";

TEST(ReadTablatureTest, WhatTheWriterWroteReadsBackWhole) {
  MemoryGrid grid(4, 4);
  grid.SetRow(0, {"1", "1/2", "3/2", ""});
  grid.SetRow(1, {"C3", "E3-1", "G3~", "G3+1"});
  grid.SetRow(2, {"A&nbsp;", " spaced ", "line\r\nbreak", "d\xC3\xA9j\xC3\xA0 \xC5\x8B"});
  grid.SetRow(3, {"", "", "", ""});
  const std::string file = EncodeTablatureFile(BuildHtmlLines(grid, "6/8 \xE2\x82\xAC", 163, 74));

  ReadResult r;
  Read(r, DecodeWindows1252(file));
  ASSERT_TRUE(r.Filled);
  EXPECT_TRUE(r.Prompts.AskedList().empty());
  EXPECT_EQ(Texts(r.Grid), Texts(grid));
  EXPECT_EQ(r.Host.MeasureText, "6/8 \xE2\x82\xAC");
  EXPECT_EQ(r.Host.TempoPosition, 163);
  EXPECT_EQ(r.Host.Instrument, 74);
}

TEST(ReadTablatureTest, GridsWithoutVoicesAndOfOneColumnReadBack) {
  for (const auto& [cols, rows] : {std::pair{1, 1}, std::pair{3, 1}, std::pair{1, 3}}) {
    MemoryGrid grid(cols, rows);
    ReadResult r;
    Read(r, DecodeWindows1252(EncodeTablatureFile(BuildHtmlLines(grid, "x", 120, 0))));
    EXPECT_EQ(r.Grid.ColCount(), cols);
    EXPECT_EQ(r.Grid.RowCount(), rows);
  }
}

struct ToleranceCase {
  const char* Name;
  std::string Text;
  Rows Expected;
  std::string Measure;
};

TEST(ReadTablatureTest, ToleratesWhatBrowsersAndEditorsWrite) {
  const ToleranceCase cases[] = {
      {"lower case",
       Signed + "<table><caption>3/4</caption><tr><th>1</th><th>2</th></tr><tr><td>A</td><td>B</td></tr></table>",
       {{"1", "2"}, {"A", "B"}}, "3/4"},
      {"mixed case with attributes",
       Signed + "<TaBlE border=1 width=\"50%\"><CaPtIoN align=top>2/4</cApTiOn>\n<Tr class=h><tH width=5>1</Th>"
                "<TH\nalign=left>1/2</TH></tR>\n<tr bgcolor=red><Td class=\"n\">C</tD><TD id=x>=</TD></TR></TABLE>",
       {{"1", "1/2"}, {"C", "="}}, "2/4"},
      {"table inside a larger page",
       "<html><body>" + Signed + "<p>Air</p><table><tr><th>1</th></tr><tr><td>A</td></tr></table>"
                                 "<table><tr><th>9</th></tr></table></body></html>",
       {{"1"}, {"A"}}, "mesure inconnue"},
      {"three TH and five TD keep three; one TD leaves two empty",
       Signed + "<TABLE><TR><TH>1</TH><TH>2</TH><TH>3</TH></TR>"
                "<TR><TD>a</TD><TD>b</TD><TD>c</TD><TD>d</TD><TD>e</TD></TR><TR><TD>f</TD></TR></TABLE>",
       {{"1", "2", "3"}, {"a", "b", "c"}, {"f", "", ""}}, "mesure inconnue"},
      {"a first row of TD cells gives one column of empty duration and no voice",
       Signed + "<TABLE><TR><TD>1</TD><TD>2</TD></TR><TR><TD>A</TD><TD>B</TD></TR></TABLE>",
       {{""}, {"A"}}, "mesure inconnue"},
      {"every TR after the header is a voice, even without cells",
       Signed + "<TABLE><TR><TH>1</TH></TR><TR></TR><TR><TD>A</TD></TR></TABLE>",
       {{"1"}, {""}, {"A"}}, "mesure inconnue"},
      {"an empty caption", Signed + "<TABLE><CAPTION></CAPTION><TR><TH>1</TH></TR></TABLE>", {{"1"}}, ""},
      {"a caption cut at a closing tag in any case",
       Signed + "<TABLE><CAPTION>3/4</caption>x</CAPTION><TR><TH>1</TH></TR></TABLE>", {{"1"}}, "3/4"},
      {"a caption verbatim, line breaks included",
       Signed + "<TABLE><CAPTION> 3/4\r\nlento </CAPTION><TR><TH>1</TH></TR></TABLE>", {{"1"}}, " 3/4\r\nlento "},
      {"entities and spaces stay in the cells",
       Signed + "<TABLE><TR><TH> 1 </TH></TR><TR><TD>A&nbsp;&#233;</TD></TR></TABLE>", {{" 1 "}, {"A&nbsp;&#233;"}},
       "mesure inconnue"},
      {"missing closing cell tag gives an empty cell and ends the row",
       Signed + "<TABLE><TR><TH>1</TH><TH>2</TH></TR><TR><TD>A<TD>B</TR><TR><TD>C</TD><TD>D</TD></TR></TABLE>",
       {{"1", "2"}, {"", ""}, {"C", "D"}}, "mesure inconnue"},
      {"missing closing row and table tags run to the end of the text",
       Signed + "<TABLE><TR><TH>1</TH><TH>2</TH></TR><TR><TD>A</TD><TD>B</TD>", {{"1", "2"}, {"A", "B"}},
       "mesure inconnue"},
      {"no table at all", Signed + "<p>nothing</p>", {{""}}, "mesure inconnue"},
      {"an empty text", "", {{""}}, "mesure inconnue"},
      // A header cell whose tag never closes ends the header instead of finding an earlier cell again
      // and again without end.
      {"a header cell tag without its '>'", Signed + "<TABLE><TR></TH><TH/TR></TABLE>", {{""}}, "mesure inconnue"},
      {"a header cell tag without its '>' after real cells",
       Signed + "<TABLE><TR><TH>1</TH><TH>2</TH><TH</TR><TR><TD>A</TD></TR></TABLE>", {{"1", "2"}, {"A", ""}},
       "mesure inconnue"},
  };
  for (const auto& c : cases) {
    ReadResult r;
    Read(r, c.Text);
    EXPECT_TRUE(r.Filled) << c.Name;
    EXPECT_EQ(Texts(r.Grid), c.Expected) << c.Name;
    EXPECT_EQ(r.Host.MeasureText, c.Measure) << c.Name;
  }
}

struct NumberCase {
  const char* Text;
  std::optional<int> Tempo;
  std::optional<int> Instrument;
};

TEST(ReadTablatureTest, TempoAndInstrumentAreClampedOrLeftAlone) {
  const NumberCase cases[] = {
      {"<DT>Tempo<DD>90<DT>Instrument<DD>20", 90, 20},
      {"<dt>tempo<dd>90", 90, {}},
      {"<DT>Tempo<DD>250<DT>Instrument<DD>300", 200, 128},
      {"<DT>Tempo<DD>20<DT>Instrument<DD>0", 40, 0},
      {"<DT>Tempo<DD> 90<DT>Instrument<DD>x", {}, {}},
      {"<DT>Tempo<DD>", {}, {}},
      {"<DT>Tempo<DD>99999999999999999999<DT>Instrument<DD>4294967297", 200, 128},
      {"<DT>Tempo<DD>0000150abc", 150, {}},
      {"<TABLE></TABLE><DT>Tempo<DD>60", 60, {}},  // searched in the whole text
      {"<DT>Tempo<DD>61<DT>Tempo<DD>62", 61, {}},  // the first one counts
  };
  for (const auto& c : cases) {
    ReadResult r;
    Read(r, Signed + c.Text);
    EXPECT_EQ(r.Host.TempoPosition, c.Tempo) << c.Text;
    EXPECT_EQ(r.Host.Instrument, c.Instrument) << c.Text;
  }
}

TEST(ReadTablatureTest, SignatureAnsweredNonLeavesTheGridAloneButAppliesTempoAndInstrument) {
  ReadResult r;
  r.Grid.SetRow(0, {"old"});
  Read(r, "<DT>Tempo<DD>100<DT>Instrument<DD>7<TABLE>Sonavia<TR><TH>1</TH></TR><TR><TD>A</TD></TR></TABLE>",
       Answer::No);
  EXPECT_FALSE(r.Filled);
  ASSERT_EQ(r.Prompts.AskedList().size(), 1u);
  EXPECT_EQ(r.Prompts.AskedList()[0].Text, "Signature introuvable. Continuer ?");
  EXPECT_EQ(r.Prompts.AskedList()[0].Kind, PromptKind::Warning);
  EXPECT_EQ(r.Prompts.AskedList()[0].Choices, Buttons::YesNo);
  EXPECT_EQ(Texts(r.Grid), (Rows{{"old"}}));
  EXPECT_EQ(r.Host.TempoPosition, 100);
  EXPECT_EQ(r.Host.Instrument, 7);
  EXPECT_FALSE(r.Host.MeasureText.has_value());
}

TEST(ReadTablatureTest, SignatureAnsweredOuiReadsOn) {
  ReadResult r;
  Read(r, "<TABLE><TR><TH>1</TH></TR><TR><TD>A</TD></TR></TABLE>sonavia", Answer::Yes);
  EXPECT_TRUE(r.Filled);
  EXPECT_EQ(r.Prompts.AskedList().size(), 1u);
  EXPECT_EQ(Texts(r.Grid), (Rows{{"1"}, {"A"}}));
}

TEST(ReadTablatureTest, SignatureInAnyCaseBeforeTheTableAsksNothing) {
  ReadResult r;
  Read(r, "sOnAvIa<table></table>");
  EXPECT_TRUE(r.Prompts.AskedList().empty());
}

// A few kilobytes of empty rows under a wide header would ask for gigabytes of cells.
TEST(ReadTablatureTest, ATableTooLargeToHoldIsRefusedWithTheGridUntouched) {
  std::string text = Signed + "<TABLE><TR>";
  for (int i = 0; i < 3000; ++i) text += "<TH></TH>";
  text += "</TR>";
  for (int i = 0; i < 3000; ++i) text += "<TR></TR>";
  ReadResult r;
  r.Grid.SetRow(0, {"old"});
  try {
    Read(r, text);
    ADD_FAILURE() << "read a table of 9 million cells";
  } catch (const TabFileError& error) {
    EXPECT_STREQ(error.what(), "Tablature trop grande pour être lue");
  }
  EXPECT_EQ(Texts(r.Grid), (Rows{{"old"}}));
}

TEST(ReadTablatureTest, ReplacesWhatTheGridHeld) {
  ReadResult r;
  r.Grid.SetRow(0, {"9", "9", "9"});
  r.Grid.SetRow(3, {"x", "y", "z"});
  Read(r, Signed + "<TABLE><TR><TH></TH></TR><TR><TD>A</TD></TR></TABLE>");
  EXPECT_EQ(Texts(r.Grid), (Rows{{""}, {"A"}}));
}

TEST(ReadTablatureTest, ProgressStartsAtOneAndEndsWithinTheGauge) {
  MemoryGrid grid(50, 3);
  for (int c = 0; c < 50; ++c) grid.SetCell(c, 1, "A");
  const std::string text = DecodeWindows1252(EncodeTablatureFile(BuildHtmlLines(grid, "4/4", 120, 0)));
  ReadResult r;
  r.Host.Gauge = 400;
  Read(r, text);
  EXPECT_GT(r.Host.ProgressUpdates, 10);
  // The last cell's '>' lies a few lines before the end of the text.
  EXPECT_GT(r.Host.Progress, 300);
  EXPECT_LE(r.Host.Progress, 400);

  ReadResult empty;
  Read(empty, "");
  EXPECT_EQ(empty.Host.Progress, 1);
}

// The order in which a read reaches the windows around it.
class LoggingHost : public TablatureReaderHost, public Prompts {
 public:
  int GaugeWidth() const override { return 10; }
  void SetProgressWidth(int) override { Note("progress"); }
  void SetTempoPosition(int) override { Note("tempo"); }
  void SetInstrument(int) override { Note("instrument"); }
  void SetMeasureText(const std::string&) override { Note("measure"); }
  void Message(const std::string&) override { Note("message"); }
  Answer Question(PromptKind, const std::string&, Buttons) override {
    Note("question");
    return Answer::Yes;
  }
  std::vector<std::string> Log;

 private:
  void Note(const std::string& what) {
    if (Log.empty() || Log.back() != what) Log.push_back(what);
  }
};

TEST(ReadTablatureTest, ReachesTheWindowsInOrder) {
  LoggingHost host;
  MemoryGrid grid;
  TChaineSource source("<DT>Tempo<DD>90<DT>Instrument<DD>3<TABLE><CAPTION>1/4</CAPTION><TR><TH>1</TH></TR></TABLE>");
  source.ReadTablature(grid, host, host);
  EXPECT_EQ(host.Log, (std::vector<std::string>{"progress", "tempo", "instrument", "question", "measure", "progress"}));
}

}  // namespace
}  // namespace sonavel
