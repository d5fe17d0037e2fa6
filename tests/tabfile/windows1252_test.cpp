#include "tabfile/windows1252.h"

#include <gtest/gtest.h>

#include <string>

namespace sonavel {
namespace {

struct CodingCase {
  const char* Name;
  std::string Utf8;
  std::string Bytes;
};

// Each row goes both ways: the UTF-8 text encodes to the bytes and the bytes decode to the text.
TEST(Windows1252Test, BothWays) {
  const CodingCase cases[] = {
      {"ASCII", "<TD>C#3-1</TD>", "<TD>C#3-1</TD>"},
      {"French accents", "mesure \xC3\xA0 deux temps, \xC3\xA9t\xC3\xA9", "mesure \xE0 deux temps, \xE9t\xE9"},
      {"euro and ligature in the 0x80 row", "\xE2\x82\xAC \xC5\x93", "\x80 \x9C"},
      {"non-breaking space", "\xC2\xA0", "\xA0"},
      {"y with diaeresis", "\xC3\xBF \xC5\xB8", "\xFF \x9F"},
      {"undefined bytes keep their number", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D", "\x81\x8D\x8F\x90\x9D"},
      {"character outside the code page", "\xC5\x8B", "&#331;"},
      {"CJK and beyond the BMP", "\xE9\x9F\xB3 \xF0\x9D\x84\x9E", "&#38899; &#119070;"},
      {"C1 control with no byte of its own", "\xC2\x80", "&#128;"},
      {"NUL passes", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeWindows1252(c.Utf8), c.Bytes) << c.Name;
    EXPECT_EQ(DecodeWindows1252(c.Bytes), c.Utf8) << c.Name;
  }
}

TEST(Windows1252Test, ReferencesAndEntitiesThatStayAsWritten) {
  const char* kept[] = {
      "&nbsp;",       // named entity
      "&#233;",       // a character the code page holds: the file could have held it raw
      "&#65;",        // ASCII
      "&#331",        // no semicolon
      "&#;",          // no digits
      "&#12345678;",  // too many digits
      "&#1114112;",   // beyond Unicode
      "&#55296;",     // a surrogate
      "&#x;",         // hex without digits
      "&#-5;",
      "&&&#",
  };
  for (const char* text : kept) EXPECT_EQ(DecodeWindows1252(text), text) << text;
}

TEST(Windows1252Test, ForeignReferencesReadBackAsCharacters) {
  EXPECT_EQ(DecodeWindows1252("&#x14B;&#X14b;&#331;"), "\xC5\x8B\xC5\x8B\xC5\x8B");
  EXPECT_EQ(DecodeWindows1252("&#&#331;;"), "&#\xC5\x8B;");
}

TEST(Windows1252Test, MalformedUtf8BytesAreWrittenAsThemselves) {
  // A stray byte is most likely a Windows-1252 character that was never decoded.
  EXPECT_EQ(EncodeWindows1252("caf\xE9"), "caf\xE9");
  EXPECT_EQ(EncodeWindows1252("\xC3"), "\xC3");          // truncated sequence
  EXPECT_EQ(EncodeWindows1252("\xC0\xAF"), "\xC0\xAF");  // overlong
  EXPECT_EQ(EncodeWindows1252("\xED\xA0\x80"), "\xED\xA0\x80");  // surrogate
}

TEST(Windows1252Test, EveryByteSurvivesDecodeThenEncode) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(EncodeWindows1252(DecodeWindows1252(all)), all);
}

}  // namespace
}  // namespace sonavel
