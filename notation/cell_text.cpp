#include "notation/cell_text.h"

namespace sonavel {

std::string FilterCellText(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (char ch : text) {
    const bool keep = ch == '#' || ch == '+' || ch == '-' || (ch >= '0' && ch <= '9') || ch == '=' ||
                      (ch >= 'A' && ch <= 'G') || ch == 'S' || ch == 'b' || ch == '~';
    if (keep) kept.push_back(ch);
  }
  return kept;
}

}  // namespace sonavel
