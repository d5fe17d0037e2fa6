// Any bytes as a tablature file: the reader must neither crash nor hang, and whatever it reads must
// survive the writer and the reader again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tabfile/chaine_source.h"
#include "tabfile/html_writer.h"
#include "tabfile/tablature_file.h"
#include "tabfile/windows1252.h"

namespace {

using namespace sonavel;

bool HoldsWhatNoWriterWrites(const Tablature& tablature) {
  for (const auto& row : tablature.Rows) {
    for (const auto& text : row) {
      if (text.find('<') != std::string::npos || text.find("&#") != std::string::npos) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = DecodeWindows1252(std::string(bytes));
  // Encoding what was decoded and decoding it again changes nothing.
  if (DecodeWindows1252(EncodeWindows1252(text)) != text) std::abort();

  TChaineSource source(text);
  int progress = 0;
  constexpr int Gauge = 100;
  TablatureRead read;
  try {
    read = source.ReadTablature({Gauge, [&progress](int width) { progress = width; }});
  } catch (const TabFileError&) {
    return 0;  // a table too large to hold, or a file of the program's own cut short: refused
  }
  if (progress < 0 || progress > Gauge) std::abort();
  if (read.Value.Rows.empty() || read.Value.ColCount() < 1) std::abort();
  for (const auto& row : read.Value.Rows) {
    if (static_cast<int>(row.size()) != read.Value.ColCount()) std::abort();
  }
  // What the writers refuse ('<' or "&#" in a cell, "</" or "&#" in the measure line) is not written back.
  if (HoldsWhatNoWriterWrites(read.Value) || read.Value.MeasureText.find("</") != std::string::npos ||
      read.Value.MeasureText.find("&#") != std::string::npos) {
    return 0;
  }

  // What was read, written and read again, gives the same rows (the measure line too, unless the
  // file had none: the writer leaves out an empty caption).
  const auto lines = BuildHtmlLines(read.Value);
  TChaineSource reread(DecodeWindows1252(EncodeTablatureFile(lines)));
  const TablatureRead again = reread.ReadTablature();
  if (!again.SignatureFound || again.Value.Rows != read.Value.Rows) std::abort();
  if (!read.Value.MeasureText.empty() && again.Value.MeasureText != read.Value.MeasureText) std::abort();
  return 0;
}
