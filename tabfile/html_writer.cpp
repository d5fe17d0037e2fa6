#include "tabfile/html_writer.h"

#include <charconv>
#include <string_view>

#include "files/limits.h"
#include "tabfile/chaine_source.h"
#include "tabfile/tablature_file.h"
#include "tabfile/tempo.h"
#include "tabfile/windows1252.h"

namespace sonavel {
namespace {

std::string Decimal(int value) {
  char digits[16];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, end);
}

std::string TableRow(const std::vector<std::string>& row, std::string_view open, std::string_view close) {
  std::string line = "<TR>";
  for (const std::string& text : row) {
    line += open;
    line += text;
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

void CheckStorable(const Tablature& tablature) {
  std::size_t cells = 0;
  for (const auto& row : tablature.Rows) cells += row.size();
  if (cells > MaxTablatureCells) {
    throw TabFileError(TooManyCellsMessage(cells));
  }
  for (const char* unreadable : {"</", "&#"}) {
    if (tablature.MeasureText.find(unreadable) != std::string::npos)
      throw TabFileError(Message{MessageId::MeasureLineUnstorable, {unreadable}});
  }
  for (std::size_t row = 0; row < tablature.Rows.size(); ++row) {
    for (std::size_t col = 0; col < tablature.Rows[row].size(); ++col) {
      if (auto message = UnstorableCellMessage(tablature.Rows[row][col], row, col)) throw TabFileError(*message);
    }
  }
}

Message TooManyCellsMessage(std::size_t cells) {
  return {MessageId::TablatureTooManyCells, {std::to_string(cells), std::to_string(MaxTablatureCells)}};
}

std::optional<Message> UnstorableCellMessage(std::string_view text, std::size_t row, std::size_t col) {
  const bool tag = text.find('<') != std::string_view::npos;
  // "&#9839;" would read back as the character it names, not as the text typed.
  const bool reference = text.find("&#") != std::string_view::npos;
  if (!tag && !reference && !(row == 0 && HoldsEndOfHeader(text))) return std::nullopt;
  return Message{MessageId::CellUnstorable,
                 {std::to_string(row), std::to_string(col + 1), tag ? "<" : reference ? "&#" : "/TR"}};
}

std::vector<std::string> BuildHtmlLines(const Tablature& tablature) {
  CheckStorable(tablature);
  std::vector<std::string> lines;
  lines.reserve(tablature.Rows.size() + 16);
  lines.emplace_back("<HTML>");
  lines.emplace_back("<HEAD>");
  lines.emplace_back("<TITLE>Tablature Sonavel</TITLE>");
  lines.emplace_back(OwnSignatureLine);
  lines.emplace_back("</HEAD>");
  lines.emplace_back("<BODY>");
  lines.emplace_back("<DL>");
  lines.push_back("<DT>Tempo<DD>" + Decimal(tablature.TempoPosition.value_or(InitialTempoPosition)));
  lines.push_back("<DT>Instrument<DD>" + Decimal(tablature.Instrument.value_or(MinInstrument)));
  lines.emplace_back("</DL>");
  lines.emplace_back("<TABLE WIDTH=\"100%\" BORDER=1>");
  if (!tablature.MeasureText.empty()) {
    lines.push_back("<CAPTION ALIGN=TOP>" + tablature.MeasureText + "</CAPTION>");
  }
  for (std::size_t row = 0; row < tablature.Rows.size(); ++row) {
    lines.push_back(row == 0 ? TableRow(tablature.Rows[row], "<TH>", "</TH>")
                             : TableRow(tablature.Rows[row], "<TD>", "</TD>"));
  }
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
