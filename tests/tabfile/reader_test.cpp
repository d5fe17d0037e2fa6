#include "tabfile/chaine_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tabfile/html_writer.h"
#include "tabfile/tablature_file.h"
#include "tabfile/windows1252.h"

namespace sonavel {
namespace {

using Rows = std::vector<std::vector<std::string>>;

TablatureRead Read(const std::string& text) { return TChaineSource(text).ReadTablature(); }

// A tablature value of the given rows, as a window would save it.
Tablature Saved(Rows rows, std::string measure, int tempo, int instrument) {
  return {std::move(rows), std::move(measure), tempo, instrument};
}

const std::string Signed = "<META CONTENT=\"Sonavia\">";

TEST(ReadTablatureTest, WhatTheWriterWroteReadsBackWhole) {
  const Tablature saved = Saved({{"1", "1/2", "3/2", ""},
                                 {"C3", "E3-1", "G3~", "G3+1"},
                                 {"A&nbsp;", " spaced ", "line\r\nbreak", "d\xC3\xA9j\xC3\xA0 \xC5\x8B"},
                                 {"", "", "", ""}},
                                "6/8 \xE2\x82\xAC", 163, 74);
  const TablatureRead read = Read(DecodeWindows1252(EncodeTablatureFile(BuildHtmlLines(saved))));
  EXPECT_TRUE(read.SignatureFound);
  EXPECT_EQ(read.Value.Rows, saved.Rows);
  EXPECT_EQ(read.Value.MeasureText, "6/8 \xE2\x82\xAC");
  EXPECT_EQ(read.Value.TempoPosition, 163);
  EXPECT_EQ(read.Value.Instrument, 74);
}

TEST(ReadTablatureTest, GridsWithoutVoicesAndOfOneColumnReadBack) {
  for (const auto& [cols, rows] : {std::pair{1, 1}, std::pair{3, 1}, std::pair{1, 3}}) {
    const Tablature saved =
        Saved(Rows(static_cast<std::size_t>(rows), std::vector<std::string>(static_cast<std::size_t>(cols))), "x",
              120, 0);
    const TablatureRead read = Read(DecodeWindows1252(EncodeTablatureFile(BuildHtmlLines(saved))));
    EXPECT_EQ(read.Value.ColCount(), cols);
    EXPECT_EQ(read.Value.RowCount(), rows);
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
    const TablatureRead read = Read(c.Text);
    EXPECT_EQ(read.SignatureFound, !c.Text.empty()) << c.Name;
    EXPECT_EQ(read.Value.Rows, c.Expected) << c.Name;
    EXPECT_EQ(read.Value.MeasureText, c.Measure) << c.Name;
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
    const TablatureRead read = Read(Signed + c.Text);
    EXPECT_EQ(read.Value.TempoPosition, c.Tempo) << c.Text;
    EXPECT_EQ(read.Value.Instrument, c.Instrument) << c.Text;
  }
}

struct SignatureCase {
  const char* Text;
  bool Found;
};

TEST(ReadTablatureTest, TheSignatureCountsOnlyBeforeTheTableInAnyCase) {
  const SignatureCase cases[] = {
      {"<META CONTENT=\"Sonavia\"><TABLE><TR><TH>1</TH></TR></TABLE>", true},
      {"sOnAvIa<table></table>", true},
      {"Sonavia and no table at all", true},
      {"<TABLE>Sonavia<TR><TH>1</TH></TR><TR><TD>A</TD></TR></TABLE>", false},
      {"<TABLE><TR><TH>1</TH></TR><TR><TD>A</TD></TR></TABLE>sonavia", false},
      {"Sonavi<TABLE></TABLE>", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Read(c.Text).SignatureFound, c.Found) << c.Text;
}

// Without the signature the whole tablature is read all the same: whether to show it is the
// caller's question.
TEST(ReadTablatureTest, AnUnsignedTableIsReadWhole) {
  const TablatureRead read =
      Read("<DT>Tempo<DD>100<DT>Instrument<DD>7<TABLE>Sonavia<TR><TH>1</TH></TR><TR><TD>A</TD></TR></TABLE>");
  EXPECT_FALSE(read.SignatureFound);
  EXPECT_EQ(read.Value.Rows, (Rows{{"1"}, {"A"}}));
  EXPECT_EQ(read.Value.TempoPosition, 100);
  EXPECT_EQ(read.Value.Instrument, 7);
}

// A file the program wrote always ends its table, with rows as wide as its header: one that does not
// was cut or spoilt, and is refused rather than read as fewer voices. A page without the program's
// head line keeps the tolerant reading above.
TEST(ReadTablatureTest, AFileOfTheProgramMustBeWhole) {
  const Tablature saved = Saved({{"1", "1/2"}, {"C3", "E3-1"}, {"G2", "="}, {"C2", "S"}}, "4/4", 100, 1);
  const std::string whole = DecodeWindows1252(EncodeTablatureFile(BuildHtmlLines(saved)));
  EXPECT_EQ(Read(whole).Value.Rows, saved.Rows);
  const auto tableEnd = whole.find("</TABLE>");
  int cuts = 0;
  for (auto row = whole.find("</TR>"); row != std::string::npos; row = whole.find("</TR>", row + 1)) {
    for (const std::size_t cut : {row + 5, row + 7}) {
      ++cuts;
      try {
        Read(whole.substr(0, cut));
        ADD_FAILURE() << "cut at " << cut;
      } catch (const TabFileError& e) {
        EXPECT_EQ(e.Said(), CutTablatureMessage);
        EXPECT_STREQ(e.what(), "Tablature abîmée : la fin de sa table (</TABLE>) manque, le fichier a été coupé");
      }
    }
  }
  EXPECT_EQ(cuts, 8);
  // Cut after its table, it has lost nothing.
  EXPECT_EQ(Read(whole.substr(0, tableEnd + 8)).Value.Rows, saved.Rows);

  std::string longRow = whole;
  longRow.insert(longRow.find("</TR>", longRow.find("<TD>")), "<TD>A3</TD>");
  try {
    Read(longRow);
    ADD_FAILURE() << "a voice longer than its header";
  } catch (const TabFileError& e) {
    EXPECT_EQ(e.Said(), LongVoiceRowMessage(1, 3, 2));
    EXPECT_EQ(std::string(e.what()), "Tablature abîmée : la voix 1 a 3 cellules, la ligne des durées 2");
  }
  // The same faults in a page of another origin read as they always did.
  const std::string foreign = Signed + "<TABLE><TR><TH>1</TH></TR><TR><TD>A</TD><TD>B</TD></TR><TR><TD>C</TD>";
  EXPECT_EQ(Read(foreign).Value.Rows, (Rows{{"1"}, {"A"}, {"C"}}));
}

// A few kilobytes of empty rows under a wide header would ask for gigabytes of cells.
TEST(ReadTablatureTest, ATableTooLargeToHoldIsRefused) {
  std::string text = Signed + "<TABLE><TR>";
  for (int i = 0; i < 3000; ++i) text += "<TH></TH>";
  text += "</TR>";
  for (int i = 0; i < 3000; ++i) text += "<TR></TR>";
  try {
    Read(text);
    ADD_FAILURE() << "read a table of 9 million cells";
  } catch (const TabFileError& error) {
    EXPECT_STREQ(error.what(), "Tablature trop grande pour être lue");
  }
}

struct Progress {
  int Width = 0;
  int Updates = 0;
  ReadProgress Gauge(int width) {
    return {width, [this](int w) {
              Width = w;
              ++Updates;
            }};
  }
};

TEST(ReadTablatureTest, ProgressStartsAtOneAndEndsWithinTheGauge) {
  Rows rows(3, std::vector<std::string>(50));
  for (auto& text : rows[1]) text = "A";
  const std::string text = DecodeWindows1252(EncodeTablatureFile(BuildHtmlLines(Saved(rows, "4/4", 120, 0))));
  Progress progress;
  TChaineSource(text).ReadTablature(progress.Gauge(400));
  EXPECT_GT(progress.Updates, 10);
  // The last cell's '>' lies a few lines before the end of the text.
  EXPECT_GT(progress.Width, 300);
  EXPECT_LE(progress.Width, 400);

  Progress empty;
  TChaineSource("").ReadTablature(empty.Gauge(400));
  EXPECT_EQ(empty.Width, 1);
  EXPECT_EQ(empty.Updates, 1);
}

}  // namespace
}  // namespace sonavel
