#include "tests/help/html_check.h"

#include <algorithm>
#include <cctype>

namespace sonavel::helpcheck {
namespace {

const std::set<std::string> kVoidElements = {"br", "hr", "img", "meta", "link", "col", "input", "wbr"};

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; }

// Attributes of one start tag, from the text between the element name and the closing ">".
std::map<std::string, std::string> ReadAttributes(const std::string& s, std::vector<std::string>& errors) {
  std::map<std::string, std::string> attributes;
  std::size_t i = 0;
  while (i < s.size()) {
    if (std::isspace(static_cast<unsigned char>(s[i])) || s[i] == '/') {
      ++i;
      continue;
    }
    std::size_t start = i;
    while (i < s.size() && IsNameChar(s[i])) ++i;
    if (i == start) {
      errors.push_back("bad character in a tag: " + s);
      return attributes;
    }
    const std::string name = Lower(s.substr(start, i - start));
    std::string value;
    if (i < s.size() && s[i] == '=') {
      ++i;
      if (i < s.size() && (s[i] == '"' || s[i] == '\'')) {
        const char quote = s[i++];
        const auto end = s.find(quote, i);
        if (end == std::string::npos) {
          errors.push_back("unterminated attribute value in: " + s);
          return attributes;
        }
        value = s.substr(i, end - i);
        i = end + 1;
      } else {
        start = i;
        while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        value = s.substr(start, i - start);
      }
    }
    if (attributes.count(name)) errors.push_back("attribute given twice: " + name);
    attributes[name] = value;
  }
  return attributes;
}

void AddLink(const std::string& href, Page& page) {
  const auto colon = href.find(':');
  const auto slashOrHash = href.find_first_of("/#");
  if (colon != std::string::npos && (slashOrHash == std::string::npos || colon < slashOrHash)) {
    page.External.push_back(href);
    return;
  }
  Link link;
  const auto hash = href.find('#');
  link.File = href.substr(0, hash);
  if (hash != std::string::npos) link.Anchor = href.substr(hash + 1);
  page.Links.push_back(link);
}

bool IsEntity(const std::string& text, std::size_t at) {
  std::size_t i = at + 1;
  if (i < text.size() && text[i] == '#') {
    ++i;
    const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex) ++i;
    const std::size_t digits = i;
    while (i < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[i]))
                                   : std::isdigit(static_cast<unsigned char>(text[i]))))
      ++i;
    return i > digits && i < text.size() && text[i] == ';';
  }
  const std::size_t letters = i;
  while (i < text.size() && std::isalnum(static_cast<unsigned char>(text[i]))) ++i;
  return i > letters && i < text.size() && text[i] == ';';
}

}  // namespace

Page ReadPage(const std::string& text) {
  Page page;
  std::vector<std::string> open;
  std::size_t titleStart = std::string::npos;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '&') {
      if (!IsEntity(text, i)) page.Errors.push_back("a bare & (write &amp;) near: " + text.substr(i, 20));
      ++i;
      continue;
    }
    if (c != '<') {
      ++i;
      continue;
    }
    if (text.compare(i, 4, "<!--") == 0) {
      const auto end = text.find("-->", i + 4);
      if (end == std::string::npos) {
        page.Errors.push_back("unterminated comment");
        break;
      }
      i = end + 3;
      continue;
    }
    const auto close = text.find('>', i);
    if (close == std::string::npos) {
      page.Errors.push_back("unterminated tag near: " + text.substr(i, 20));
      break;
    }
    const std::string inside = text.substr(i + 1, close - i - 1);
    const std::size_t tagStart = i;
    i = close + 1;
    if (!inside.empty() && inside[0] == '!') continue;  // <!DOCTYPE ...>
    const bool closing = !inside.empty() && inside[0] == '/';
    std::size_t n = closing ? 1 : 0;
    const std::size_t nameStart = n;
    while (n < inside.size() && IsNameChar(inside[n])) ++n;
    if (n == nameStart || !std::isalpha(static_cast<unsigned char>(inside[nameStart]))) {
      page.Errors.push_back("a bare < (write &lt;) near: " + text.substr(tagStart, 20));
      i = tagStart + 1;
      continue;
    }
    const std::string name = Lower(inside.substr(nameStart, n - nameStart));
    if (closing) {
      if (kVoidElements.count(name)) {
        page.Errors.push_back("end tag of an empty element: </" + name + ">");
      } else if (open.empty() || open.back() != name) {
        page.Errors.push_back("</" + name + "> closes <" + (open.empty() ? std::string("nothing") : open.back()) +
                              ">");
      } else {
        open.pop_back();
      }
      if (name == "title" && titleStart != std::string::npos) {
        page.Title = text.substr(titleStart, tagStart - titleStart);
        titleStart = std::string::npos;
      }
      continue;
    }
    const auto attributes = ReadAttributes(inside.substr(n), page.Errors);
    ++page.Opened[name];
    if (!kVoidElements.count(name)) open.push_back(name);
    if (name == "title") titleStart = i;
    if (auto it = attributes.find("id"); it != attributes.end()) {
      if (!page.Anchors.insert(it->second).second) page.Errors.push_back("anchor given twice: " + it->second);
    }
    if (name == "a") {
      if (auto it = attributes.find("name"); it != attributes.end() && attributes.count("id") == 0) {
        if (!page.Anchors.insert(it->second).second) page.Errors.push_back("anchor given twice: " + it->second);
      }
      if (auto it = attributes.find("href"); it != attributes.end()) AddLink(it->second, page);
    }
    if (name == "img") {
      const auto it = attributes.find("src");
      if (it == attributes.end()) {
        page.Errors.push_back("<img> without src");
      } else {
        page.Images.push_back(it->second);
      }
    }
    if (name == "link" && attributes.count("rel") && Lower(attributes.at("rel")) == "stylesheet") {
      page.StyleSheets.push_back(attributes.count("href") ? attributes.at("href") : std::string());
    }
  }
  for (auto it = open.rbegin(); it != open.rend(); ++it) page.Errors.push_back("<" + *it + "> is never closed");
  for (const char* element : {"html", "head", "title", "body"}) {
    const auto it = page.Opened.find(element);
    const int count = it == page.Opened.end() ? 0 : it->second;
    if (count != 1) page.Errors.push_back("<" + std::string(element) + "> appears " + std::to_string(count) + " times");
  }
  return page;
}

bool IsValidUtf8(const std::string& bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    int extra = 0;
    unsigned min = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1;
      min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2;
      min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3;
      min = 0x10000;
    } else {
      return false;
    }
    if (i + extra >= bytes.size()) return false;
    unsigned code = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto cont = static_cast<unsigned char>(bytes[i + k]);
      if ((cont & 0xC0) != 0x80) return false;
      code = (code << 6) | (cont & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace sonavel::helpcheck
