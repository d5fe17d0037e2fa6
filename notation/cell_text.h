#pragma once
#include <string>
#include <string_view>

namespace sonavel {

// Keeps only the characters of the cell notation: # + - 0-9 = A-G S b ~ (case-sensitive).
std::string FilterCellText(std::string_view text);

}  // namespace sonavel
