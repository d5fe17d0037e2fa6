// How the tablature grid rewrites a typed character: note letters and the silence mark are entered in
// upper case, and "b" is the letter B in a cell without a note letter, the flat sign after one.
#pragma once
#include <string_view>

namespace sonavel {

char RewriteTypedChar(char typed, std::string_view cellText);

}  // namespace sonavel
