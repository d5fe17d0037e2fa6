#include "ui/key_rules.h"

namespace sonavel {

char RewriteTypedChar(char typed, std::string_view cellText) {
  switch (typed) {
    case 'a': case 'c': case 'd': case 'e': case 'f': case 'g': case 's':
      return static_cast<char>(typed - 'a' + 'A');
    case 'b':
      return cellText.find_first_of("ABCDEFG") == std::string_view::npos ? 'B' : 'b';
    default:
      return typed;
  }
}

}  // namespace sonavel
