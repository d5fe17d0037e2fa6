#pragma once
#include <array>
#include <string>
#include <string_view>

namespace sonavel {

namespace cell_text_detail {
inline constexpr std::array<bool, 256> NotationTable = [] {
  std::array<bool, 256> kept{};
  for (const char ch : std::string_view("#+-0123456789=ABCDEFGSb~")) kept[static_cast<unsigned char>(ch)] = true;
  return kept;
}();
}  // namespace cell_text_detail

// Whether the character belongs to the cell notation.
inline bool IsNotationChar(char ch) { return cell_text_detail::NotationTable[static_cast<unsigned char>(ch)]; }

// Keeps only the characters of the cell notation: # + - 0-9 = A-G S b ~ (case-sensitive).
std::string FilterCellText(std::string_view text);
// Whether the text holds nothing but those characters (FilterCellText would keep it whole).
bool IsCellNotation(std::string_view text);

}  // namespace sonavel
