/*
 * Reads and writes tablature files. These are single-byte HTML pages with the tempo and instrument
 * in a definition list and a table: the header row holds one cell per column, and each further row
 * is one voice. Reading runs case-insensitive searches whose -1 results carry through Find, fills
 * the grid and reports the rest through hooks. Writing builds the lines first and then writes them
 * through QSaveFile.
 */
#include "ui/tablature_io.h"

#include <QFile>
#include <QSaveFile>
#include <QString>
#include <algorithm>
#include <cctype>

#include "ui/command_error.h"

namespace sonavel {
namespace {

// Case-insensitive search of s in text[from, end); end -1 runs to the end of the text.
int FindFrom(const std::string& text, const std::string& s, int from, int end) {
  if (from < 0) return -1;
  if (end == -1) end = static_cast<int>(text.size());
  end = std::min(end, static_cast<int>(text.size()));
  if (end < from) return -1;
  auto it = std::search(text.begin() + from, text.begin() + end, s.begin(), s.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
  // The result is an index into the whole text, or -1 when s does not occur before end.
  return it == text.begin() + end ? -1 : static_cast<int>(it - text.begin());
}

int Find(const std::string& text, const std::string& s, int start, int end) {
  // A -1 start carries an earlier failed search forward, so a later search fails instead of
  // starting from the text's beginning.
  if (start == -1) return -1;
  return FindFrom(text, s, start, end);
}

// Reads the run of digits at pos, handing each longer number to set.
void ReadDigits(const std::string& text, int pos, const std::function<void(int)>& set) {
  long long value = 0;
  for (std::size_t i = pos; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    // Each digit calls set with the number read so far: "120" gives 1, 12, then 120, so the last
    // call holds the whole number. The cap keeps the value within int.
    value = std::min<long long>(value * 10 + (text[i] - '0'), 1'000'000'000);
    if (set) set(static_cast<int>(value));
  }
}

}  // namespace

std::string LoadTablatureText(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) throw CommandError(CannotOpenMessage(path));
  // fromLatin1 maps each byte to one character, and toStdString then encodes the text as UTF-8, so
  // bytes above 0x7F take two bytes in the result.
  const QByteArray bytes = file.readAll();
  // Tablature files are single-byte text.
  return QString::fromLatin1(bytes).toStdString();
}

bool ReadTablatureText(const std::string& text, TabGrid& grid, const ReadHooks& hooks, Prompts& prompts) {
  const int length = static_cast<int>(text.size());
  auto progress = [&](int pos) {
    if (hooks.Progress && length > 0) hooks.Progress(static_cast<double>(pos) / length);
  };
  progress(0);
  // 13 and 18 are the lengths of the markers, so the digits are read right after them.
  if (int t = FindFrom(text, "<DT>Tempo<DD>", 0, length); t >= 0) ReadDigits(text, t + 13, hooks.SetTempo);
  if (int i = FindFrom(text, "<DT>Instrument<DD>", 0, length); i >= 0) ReadDigits(text, i + 18, hooks.SetInstrument);
  const int tableStart = FindFrom(text, "<Table", 0, length);
  const int tableEnd = Find(text, "</Table", tableStart, length);
  // The signature is looked for before the table only; with no table, tableStart is -1 and the
  // whole text is searched. Declining leaves the grid untouched.
  if (FindFrom(text, "Sonavia", 0, tableStart) < 0 &&
      prompts.Question(PromptKind::Warning, "Signature introuvable. Continuer ?", Buttons::YesNo) != Answer::Yes) {
    return false;
  }
  const int captionStart = Find(text, "<Caption", tableStart, tableEnd);
  int captionEnd = tableStart;
  if (captionStart < 0) {
    if (hooks.SetMeasure) hooks.SetMeasure("mesure inconnue");
  } else {
    captionEnd = Find(text, "</Caption", captionStart, tableEnd);
    const int open = Find(text, ">", captionStart, -1);
    const int stop = captionEnd < 0 ? length : captionEnd;
    // The caption runs from the first '>' after "<Caption" to "</Caption", or to the text's end
    // when the closing tag is missing.
    if (hooks.SetMeasure) hooks.SetMeasure(open < 0 || open + 1 > stop ? "" : text.substr(open + 1, stop - open - 1));
  }
  const int headerStart = Find(text, "TR", captionEnd, tableEnd);
  const int headerEnd = Find(text, "/TR", headerStart, tableEnd);
  grid.SetRowCount(1);
  grid.SetColCount(1);
  std::vector<std::string> header;
  // One header cell is taken per "<Th ...>" up to "</Th". A cell without its closing tag is kept
  // empty and ends the header.
  for (int p = headerStart < 0 ? -1 : headerStart + 1;;) {
    int e = Find(text, "<Th", p, headerEnd);
    if (e < 0) break;
    e = Find(text, ">", e, headerEnd);
    if (e < 0) break;
    progress(e);
    p = Find(text, "</Th", e + 1, headerEnd < 0 ? -1 : headerEnd + 1);
    header.push_back(p < 0 ? std::string() : text.substr(e + 1, p - e - 1));
    if (p < 0) break;
  }
  std::vector<std::vector<std::string>> voices;
  for (int r = Find(text, "<TR", headerEnd, tableEnd);;) {
    const int f0 = Find(text, "<TR", r, tableEnd);
    if (f0 < 0) break;
    r = Find(text, "</TR", f0, tableEnd);
    std::vector<std::string>& row = voices.emplace_back();
    // A row keeps at most as many cells as the header has, and at least one, so extra cells are
    // dropped. A row with no "</TR" is the last row read.
    for (int f = f0; row.size() < std::max<std::size_t>(header.size(), 1);) {
      int g = Find(text, "<TD", f, r);
      g = Find(text, ">", g, r);
      if (g < 0) break;
      f = Find(text, "</TD", g, r);
      row.push_back(f < 0 ? std::string() : text.substr(g + 1, f - g - 1));
      progress(g);
      if (f < 0) break;
    }
    if (r < 0) break;
  }
  grid.SetColCount(std::max<int>(static_cast<int>(header.size()), 1));
  grid.SetRowCount(static_cast<int>(voices.size()) + 1);
  for (std::size_t c = 0; c < header.size(); ++c) grid.SetCell(static_cast<int>(c), 0, header[c]);
  for (std::size_t v = 0; v < voices.size(); ++v) {
    for (std::size_t c = 0; c < voices[v].size(); ++c) {
      grid.SetCell(static_cast<int>(c), static_cast<int>(v) + 1, voices[v][c]);
    }
  }
  progress(length);
  return true;
}

std::vector<std::string> BuildTablatureLines(const TabGrid& grid, const std::string& caption, int tempo,
                                             int instrument) {
  std::vector<std::string> lines = {"<HTML>", "<HEAD>", "<TITLE>Tablature Sonavel</TITLE>",
                                    "<META NAME=\"Sonavel\" CONTENT=\"Sonavia\">", "</HEAD>", "<BODY>", "<DL>",
                                    "<DT>Tempo<DD>" + std::to_string(tempo),
                                    "<DT>Instrument<DD>" + std::to_string(instrument), "</DL>",
                                    "<TABLE WIDTH=\"100%\" BORDER=1>"};
  // Without a caption, the reader later sets the measure to "mesure inconnue". The META line's
  // "Sonavia" is the signature the reader finds before the table.
  if (!caption.empty()) lines.push_back("<CAPTION ALIGN=TOP>" + caption + "</CAPTION>");
  for (int row = 0; row < grid.RowCount(); ++row) {
    const char* tag = row == 0 ? "TH" : "TD";
    std::string line = "<TR>";
    for (int col = 0; col < grid.ColCount(); ++col) {
      line += std::string("<") + tag + ">" + grid.Cell(col, row) + "</" + tag + ">";
    }
    lines.push_back(line + "</TR>");
  }
  lines.insert(lines.end(), {"</TABLE>", "</BODY>", "</HTML>"});
  return lines;
}

void WriteTablatureFile(const std::string& path, const std::vector<std::string>& lines) {
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly)) throw CommandError(CannotCreateMessage(path));
  for (const std::string& line : lines) {
    // Each line is written as Latin-1 ending in CR LF. QSaveFile replaces the file only when
    // commit succeeds, and both a failed open and a failed commit raise CannotCreateMessage.
    file.write(QString::fromStdString(line).toLatin1());
    file.write("\r\n");
  }
  if (!file.commit()) throw CommandError(CannotCreateMessage(path));
}

}  // namespace sonavel
