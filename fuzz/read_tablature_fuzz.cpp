// Any bytes as a tablature file: the reader must neither crash nor hang, and whatever it reads must
// survive the writer and the reader again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "notation/memory_grid.h"
#include "notation/prompts.h"
#include "tabfile/chaine_source.h"
#include "tabfile/html_writer.h"
#include "tabfile/tablature_file.h"
#include "tabfile/windows1252.h"

namespace {

using namespace sonavel;

bool HoldsTagStart(const MemoryGrid& grid) {
  for (int r = 0; r < grid.RowCount(); ++r) {
    for (int c = 0; c < grid.ColCount(); ++c) {
      if (grid.Cell(c, r).find('<') != std::string::npos) return true;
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

  MemoryGrid grid;
  ScriptedPrompts prompts(size % 2 ? Answer::Yes : Answer::No);
  RecordedSettings host;
  TChaineSource source(text);
  try {
    if (!source.ReadTablature(grid, prompts, host)) return 0;
  } catch (const TabFileError&) {
    return 0;  // a table too large to hold, refused
  }
  if (host.Progress < 0 || host.Progress > host.Gauge) std::abort();
  // What the writers refuse (a '<' in a cell, "</" in the caption) is not written back.
  const std::string caption = host.MeasureText.value_or("");
  if (HoldsTagStart(grid) || caption.find("</") != std::string::npos) return 0;

  // What was read, written and read again, gives the same grid.
  const auto lines = BuildHtmlLines(grid, caption, host.TempoPosition.value_or(120), host.Instrument.value_or(0));
  MemoryGrid again;
  ScriptedPrompts none;
  RecordedSettings host2;
  TChaineSource reread(DecodeWindows1252(EncodeTablatureFile(lines)));
  if (!reread.ReadTablature(again, none, host2) || !none.AskedList().empty()) std::abort();
  if (again.ColCount() != grid.ColCount() || again.RowCount() != grid.RowCount()) std::abort();
  if (host2.MeasureText.value_or("") != (caption.empty() ? "mesure inconnue" : caption)) std::abort();
  for (int r = 0; r < grid.RowCount(); ++r) {
    for (int c = 0; c < grid.ColCount(); ++c) {
      if (again.Cell(c, r) != grid.Cell(c, r)) std::abort();
    }
  }
  return 0;
}
