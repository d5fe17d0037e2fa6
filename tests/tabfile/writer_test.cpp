#include "tabfile/html_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tabfile/tablature.h"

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
  const Lines lines = BuildHtmlLines({{{"1 & <b>"}, {"A\r\nB&nbsp;"}}, "<i>4/4</i>", 200, 128});
  EXPECT_EQ(lines[11], "<CAPTION ALIGN=TOP><i>4/4</i></CAPTION>");
  EXPECT_EQ(lines[12], "<TR><TH>1 & <b></TH></TR>");
  EXPECT_EQ(lines[13], "<TR><TD>A\r\nB&nbsp;</TD></TR>");
}

TEST(EncodeTablatureFileTest, Windows1252WithCrLfAfterEveryLine) {
  const std::string bytes = EncodeTablatureFile({"<CAPTION ALIGN=TOP>d\xC3\xA9" "but</CAPTION>", "", "\xC5\x8B"});
  EXPECT_EQ(bytes, "<CAPTION ALIGN=TOP>d\xE9" "but</CAPTION>\r\n\r\n&#331;\r\n");
}

}  // namespace
}  // namespace sonavel
