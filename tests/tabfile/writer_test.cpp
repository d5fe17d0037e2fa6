#include "tabfile/html_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tabfile/chaine_source.h"
#include "tabfile/tablature.h"
#include "tabfile/tablature_file.h"

namespace sonavel {
namespace {

using Lines = std::vector<std::string>;

const Lines Head = {
    "<HTML>",
    "<HEAD>",
    "<TITLE>Tablature Sonavel</TITLE>",
    "<META NAME=\"Sonavel\" CONTENT=\"Sonavia\">",
    "</HEAD>",
    "<BODY>",
    "<DL>",
};

Lines Join(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(BuildHtmlLinesTest, LineForLine) {
  const Tablature tablature{{{"1", "1/2", ""}, {"C3", "E3-1", "="}, {"", "S", "G2~"}}, "3/4", 120, 20};
  const Lines expected = Join(Head, {
                                        "<DT>Tempo<DD>120",
                                        "<DT>Instrument<DD>20",
                                        "</DL>",
                                        "<TABLE WIDTH=\"100%\" BORDER=1>",
                                        "<CAPTION ALIGN=TOP>3/4</CAPTION>",
                                        "<TR><TH>1</TH><TH>1/2</TH><TH></TH></TR>",
                                        "<TR><TD>C3</TD><TD>E3-1</TD><TD>=</TD></TR>",
                                        "<TR><TD></TD><TD>S</TD><TD>G2~</TD></TR>",
                                        "</TABLE>",
                                        "</BODY>",
                                        "</HTML>",
                                    });
  EXPECT_EQ(BuildHtmlLines(tablature), expected);
}

TEST(BuildHtmlLinesTest, NoCaptionLineForAnEmptyCaptionAndNoVoiceRowsForAnEmptyGrid) {
  const Tablature tablature{{{""}}, "", 40, 0};  // one empty column, no voice
  const Lines expected = Join(Head, {
                                        "<DT>Tempo<DD>40",
                                        "<DT>Instrument<DD>0",
                                        "</DL>",
                                        "<TABLE WIDTH=\"100%\" BORDER=1>",
                                        "<TR><TH></TH></TR>",
                                        "</TABLE>",
                                        "</BODY>",
                                        "</HTML>",
                                    });
  EXPECT_EQ(BuildHtmlLines(tablature), expected);
}

TEST(BuildHtmlLinesTest, TextsAreWrittenUnescaped) {
  const Lines lines = BuildHtmlLines({{{"1 & b/t>"}, {"A\r\nB&nbsp;>"}}, "<mesure> 4/4", 200, 128});
  EXPECT_EQ(lines[11], "<CAPTION ALIGN=TOP><mesure> 4/4</CAPTION>");
  EXPECT_EQ(lines[12], "<TR><TH>1 & b/t></TH></TR>");
  EXPECT_EQ(lines[13], "<TR><TD>A\r\nB&nbsp;></TD></TR>");
}

// Texts that the reader would take for the format's own tags: written, they would read back as
// another grid (cells lost, durations changed). Every writer refuses them, naming the place.
TEST(BuildHtmlLinesTest, TextsThatWouldReadBackOtherwiseAreRefused) {
  struct Case {
    std::size_t col, row;
    const char* text;
    const char* caption;
    const char* message;
  } cases[] = {
      {1, 2, "</TD><TD>", "4/4", "La cellule ne peut être enregistrée (voix 2, colonne 2) : elle contient « < »"},
      {0, 1, "A<", "4/4", "La cellule ne peut être enregistrée (voix 1, colonne 1) : elle contient « < »"},
      {1, 0, "<TH>1", "4/4", "La cellule ne peut être enregistrée (ligne des durées, colonne 2) : elle contient « < »"},
      {0, 0, "1/tr", "4/4", "La cellule ne peut être enregistrée (ligne des durées, colonne 1) : elle contient « /TR »"},
      {0, 1, "A", "3/4</CAPTION>", "La ligne de mesure ne peut être enregistrée : elle contient « </ »"},
      {0, 1, "A", "</table>", "La ligne de mesure ne peut être enregistrée : elle contient « </ »"},
      // A reference would read back as the character it names: "C&#9839;4" as "C\u266F4".
      {0, 1, "C&#9839;4", "4/4", "La cellule ne peut être enregistrée (voix 1, colonne 1) : elle contient « &# »"},
      {0, 1, "A", "4/4&#x266F;", "La ligne de mesure ne peut être enregistrée : elle contient « &# »"},
  };
  for (const Case& c : cases) {
    Tablature tablature{{{"1", "1"}, {"C", "E"}, {"G", "B"}}, c.caption, 120, 0};
    tablature.Rows[c.row][c.col] = c.text;
    try {
      BuildHtmlLines(tablature);
      ADD_FAILURE() << c.text << " " << c.caption;
    } catch (const TabFileError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

// The largest tablature the reader accepts is the largest any writer produces.
TEST(BuildHtmlLinesTest, AGridLargerThanTheReaderAcceptsIsRefused) {
  Tablature fits{{std::vector<std::string>(MaxReadCells / 2), std::vector<std::string>(MaxReadCells / 2)}, "4/4", 120, 0};
  EXPECT_NO_THROW(BuildHtmlLines(fits));
  Tablature beyond = fits;
  for (auto& row : beyond.Rows) row.emplace_back();
  EXPECT_THROW(BuildHtmlLines(beyond), TabFileError);
}

TEST(EncodeTablatureFileTest, Windows1252WithCrLfAfterEveryLine) {
  const std::string bytes = EncodeTablatureFile({"<CAPTION ALIGN=TOP>d\xC3\xA9" "but</CAPTION>", "", "\xC5\x8B"});
  EXPECT_EQ(bytes, "<CAPTION ALIGN=TOP>d\xE9" "but</CAPTION>\r\n\r\n&#331;\r\n");
}

}  // namespace
}  // namespace sonavel
