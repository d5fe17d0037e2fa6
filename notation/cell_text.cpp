#include "notation/cell_text.h"

#include <algorithm>
#include <iterator>

namespace sonavel {

bool IsCellNotation(std::string_view text) { return std::all_of(text.begin(), text.end(), IsNotationChar); }

std::string FilterCellText(std::string_view text) {
  // Cells as the program writes them hold nothing else: they are taken whole.
  if (IsCellNotation(text)) return std::string(text);
  std::string kept;
  kept.reserve(text.size());
  std::copy_if(text.begin(), text.end(), std::back_inserter(kept), IsNotationChar);
  return kept;
}

}  // namespace sonavel
