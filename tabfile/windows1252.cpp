#include "tabfile/windows1252.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>

namespace sonavel {
namespace {

// Code points of the bytes 0x80..0x9F; the five undefined bytes keep their own number.
constexpr std::array<char32_t, 32> HighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char32_t CodePointOfByte(unsigned char b) { return (b >= 0x80 && b < 0xA0) ? HighControls[b - 0x80] : b; }

// The byte that holds a code point, or -1 when Windows-1252 cannot hold it.
int ByteOfCodePoint(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (std::size_t i = 0; i < HighControls.size(); ++i) {
    if (HighControls[i] == cp) return static_cast<int>(0x80 + i);
  }
  return -1;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool IsScalarValue(char32_t cp) { return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

// Reads a numeric character reference "&#N;" or "&#xH;" at the start of `text` naming a character
// that Windows-1252 cannot hold. Returns its length (0 when there is none) and the character.
std::size_t ReadForeignReference(std::string_view text, char32_t& cp) {
  if (text.size() < 4 || text[0] != '&' || text[1] != '#') return 0;
  std::size_t pos = 2;
  int base = 10;
  if (text[pos] == 'x' || text[pos] == 'X') {
    base = 16;
    ++pos;
  }
  // Seven digits are enough for any code point; a longer run is no reference of ours. Looking no
  // further keeps the decoding linear however many '&' the text holds.
  const std::size_t found = text.substr(pos, 8).find(';');
  if (found == std::string_view::npos || found == 0) return 0;
  const std::size_t semicolon = pos + found;
  std::uint32_t value = 0;
  const char* first = text.data() + pos;
  const char* last = text.data() + semicolon;
  auto [ptr, ec] = std::from_chars(first, last, value, base);
  if (ec != std::errc() || ptr != last) return 0;
  const auto candidate = static_cast<char32_t>(value);
  if (!IsScalarValue(candidate) || ByteOfCodePoint(candidate) >= 0) return 0;
  cp = candidate;
  return semicolon + 1;
}


}  // namespace

// Decodes one well-formed UTF-8 sequence at the start of `text`; returns its length, 0 if malformed.
std::size_t ReadUtf8(std::string_view text, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(text[0]);
  std::size_t len = 0;
  char32_t min = 0;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < len) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || !IsScalarValue(cp)) return 0;
  return len;
}

// Whether every byte is ASCII. Looked at 64 bytes at a time, or-ed together without a branch, which
// the compiler turns into a few vector instructions: a tablature file is megabytes of ASCII.
static bool AllAscii(std::string_view bytes) {
  std::size_t i = 0;
  for (; i + 64 <= bytes.size(); i += 64) {
    unsigned char any = 0;
    for (std::size_t j = 0; j < 64; ++j) any = static_cast<unsigned char>(any | static_cast<unsigned char>(bytes[i + j]));
    if (any & 0x80) return false;
  }
  for (; i < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
  }
  return true;
}

static std::string DecodeBytes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Runs of plain ASCII go over in one piece.
    std::size_t run = i;
    while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80 && bytes[run] != '&') ++run;
    out.append(bytes.substr(i, run - i));
    i = run;
    if (i == bytes.size()) break;
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == '&') {
      char32_t cp = 0;
      if (const std::size_t len = ReadForeignReference(bytes.substr(i), cp)) {
        AppendUtf8(out, cp);
        i += len;
        continue;
      }
    }
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else {
      AppendUtf8(out, CodePointOfByte(b));
    }
    ++i;
  }
  return out;
}

std::string DecodeWindows1252(std::string bytes) {
  const bool plain = AllAscii(bytes) && bytes.find("&#") == std::string::npos;
  if (plain) return bytes;
  return DecodeBytes(bytes);
}

std::string EncodeWindows1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = 0;
    const std::size_t len = ReadUtf8(utf8.substr(i), cp);
    if (len == 0) {
      out.push_back(utf8[i]);  // a stray byte: kept as the Windows-1252 character it was
      ++i;
      continue;
    }
    i += len;
    const int byte = ByteOfCodePoint(cp);
    if (byte >= 0) {
      out.push_back(static_cast<char>(byte));
    } else {
      char digits[16];
      auto [end, ec] = std::to_chars(digits, digits + sizeof digits, static_cast<std::uint32_t>(cp));
      out += "&#";
      out.append(digits, end);
      out.push_back(';');
    }
  }
  return out;
}

}  // namespace sonavel
