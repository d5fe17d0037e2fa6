#include "tabfile/html_writer.h"

#include <charconv>

#include "files/limits.h"
#include "tabfile/tablature_file.h"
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

bool HoldsEndOfHeader(std::string_view text) {
  for (std::size_t at = text.find('/'); at != std::string_view::npos; at = text.find('/', at + 1)) {
    if (at + 2 < text.size() && (text[at + 1] | 0x20) == 't' && (text[at + 2] | 0x20) == 'r') return true;
  }
  return false;
}

}  // namespace

void CheckStorable(const TabGrid& grid, std::string_view caption) {
  const auto cells = static_cast<std::size_t>(grid.ColCount()) * static_cast<std::size_t>(grid.RowCount());
  if (cells > MaxTablatureCells) {
    throw TabFileError("Tablature trop grande pour être enregistrée : " + std::to_string(cells) +
                       " cellules, " + std::to_string(MaxTablatureCells) + " au plus");
  }
  if (caption.find("</") != std::string_view::npos) {
    throw TabFileError("La ligne de mesure ne peut être enregistrée : elle contient « </ »");
  }
  for (int row = 0; row < grid.RowCount(); ++row) {
    for (int col = 0; col < grid.ColCount(); ++col) {
      const std::string& text = grid.Cell(col, row);
      const bool bad = text.find('<') != std::string::npos || (row == 0 && HoldsEndOfHeader(text));
      if (!bad) continue;
      const std::string where = row == 0 ? "ligne des durées" : "voix " + std::to_string(row);
      throw TabFileError("La cellule ne peut être enregistrée (" + where + ", colonne " + std::to_string(col + 1) +
                         ") : elle contient « " + (row == 0 && text.find('<') == std::string::npos ? "/TR" : "<") +
                         " »");
    }
  }
}

std::vector<std::string> BuildHtmlLines(const TabGrid& grid, std::string_view caption, int tempoPosition,
                                        int instrument) {
  CheckStorable(grid, caption);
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
