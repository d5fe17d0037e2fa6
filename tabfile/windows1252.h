// Tablature files are single-byte Windows-1252 text; the program holds UTF-8.
#pragma once
#include <string>
#include <string_view>

namespace sonavel {

// Windows-1252 bytes to UTF-8. The five bytes that Windows-1252 leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) become the C1 controls of the same number, so that they are written back unchanged.
// A numeric character reference (&#N; or &#xH;) naming a character that Windows-1252 cannot hold is
// turned back into that character: it is what EncodeWindows1252 writes for it. Every other reference
// and entity stays as written.
// Plain ASCII without "&#" is handed back as it is, without a copy.
std::string DecodeWindows1252(std::string bytes);

// UTF-8 to Windows-1252 bytes. A character that Windows-1252 cannot hold is written as a decimal
// numeric character reference "&#N;", which a browser shows as the character and which
// DecodeWindows1252 reads back. A byte that does not belong to well-formed UTF-8 is taken as the
// Windows-1252 character it most likely was and written as that same byte.
std::string EncodeWindows1252(std::string_view utf8);

// Decodes one well-formed UTF-8 sequence at the start of `text` (not empty); returns its length, 0 if
// it is malformed (overlong, surrogate, beyond U+10FFFF, cut short).
std::size_t ReadUtf8(std::string_view text, char32_t& cp);

}  // namespace sonavel
