// The large tablature of the window benchmarks: 16 voices x 20,000 columns of notes, holds, commas
// and silences, as a file's text.
#pragma once
#include <fstream>
#include <string>

namespace sonavel::bench {

inline constexpr int LargeVoices = 16;
inline constexpr int LargeColumns = 20000;

inline std::string LargeTablature() {
  const char* const notes[] = {"C", "D", "E-1", "F", "G", "A-1", "B-1", "=", "Bb", "F#+1", "S"};
  std::string text =
      "<HTML>\r\n<HEAD>\r\n<META NAME=\"Sonavel\" CONTENT=\"Sonavia\">\r\n</HEAD>\r\n<BODY>\r\n<DL>\r\n"
      "<DT>Tempo<DD>150\r\n<DT>Instrument<DD>1\r\n</DL>\r\n<TABLE WIDTH=\"100%\" BORDER=1>\r\n"
      "<CAPTION ALIGN=TOP>4/4</CAPTION>\r\n<TR>";
  for (int c = 0; c < LargeColumns; ++c) text += c % 3 ? "<TH>1/2</TH>" : "<TH>1</TH>";
  text += "</TR>\r\n";
  for (int v = 0; v < LargeVoices; ++v) {
    text += "<TR>";
    for (int c = 0; c < LargeColumns; ++c) text += std::string("<TD>") + notes[(c * 7 + v * 3) % 11] + "</TD>";
    text += "</TR>\r\n";
  }
  return text + "</TABLE>\r\n</BODY>\r\n</HTML>\r\n";
}

// Writes it into the file at path, as a user's file on disk.
inline void WriteLargeTablature(const std::string& path) {
  std::ofstream(path, std::ios::binary) << LargeTablature();
}

}  // namespace sonavel::bench
