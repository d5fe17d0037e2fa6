#include "tabfile/html_writer.h"

#include <charconv>

#include "tabfile/windows1252.h"

namespace sonavel {
namespace {

std::string Decimal(int value) {
  char digits[16];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, end);
}

std::string TableRow(const TabGrid& grid, int row, std::string_view open, std::string_view close) {
  std::string line = "<TR>";
  for (int col = 0; col < grid.ColCount(); ++col) {
    line += open;
    line += grid.Cell(col, row);
    line += close;
  }
  line += "</TR>";
  return line;
}

}  // namespace

std::vector<std::string> BuildHtmlLines(const TabGrid& grid, std::string_view caption, int tempoPosition,
                                        int instrument) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(grid.RowCount()) + 16);
  lines.emplace_back("<HTML>");
  lines.emplace_back("<HEAD>");
  lines.emplace_back("<TITLE>Tablature Sonavel</TITLE>");
  lines.emplace_back("<META NAME=\"Sonavel\" CONTENT=\"Sonavia\">");
  lines.emplace_back("</HEAD>");
  lines.emplace_back("<BODY>");
  lines.emplace_back("<DL>");
  lines.push_back("<DT>Tempo<DD>" + Decimal(tempoPosition));
  lines.push_back("<DT>Instrument<DD>" + Decimal(instrument));
  lines.emplace_back("</DL>");
  lines.emplace_back("<TABLE WIDTH=\"100%\" BORDER=1>");
  if (!caption.empty()) {
    lines.push_back("<CAPTION ALIGN=TOP>" + std::string(caption) + "</CAPTION>");
  }
  lines.push_back(TableRow(grid, 0, "<TH>", "</TH>"));
  for (int row = 1; row < grid.RowCount(); ++row) lines.push_back(TableRow(grid, row, "<TD>", "</TD>"));
  lines.emplace_back("</TABLE>");
  lines.emplace_back("</BODY>");
  lines.emplace_back("</HTML>");
  return lines;
}

std::string EncodeTablatureFile(const std::vector<std::string>& lines) {
  std::string bytes;
  std::size_t size = 0;
  for (const auto& line : lines) size += line.size() + 2;
  bytes.reserve(size);
  for (const auto& line : lines) {
    bytes += EncodeWindows1252(line);
    bytes += "\r\n";
  }
  return bytes;
}

}  // namespace sonavel
