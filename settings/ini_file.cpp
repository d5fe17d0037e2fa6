#include "settings/ini_file.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace sonavel {
namespace {

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

// Names compare without regard to ASCII case, as ini files always have.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

IniFile IniFile::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return Parse(text.str());
}

IniFile IniFile::Parse(const std::string& text) {
  IniFile ini;
  std::istringstream in(text);
  std::string line;
  Section* current = nullptr;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[') {
      const auto close = line.find(']');
      const std::string name = Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      current = nullptr;
      for (auto& s : ini.sections_) {
        if (SameName(s.name, name)) current = &s;
      }
      if (!current) {
        ini.sections_.push_back({name, {}});
        current = &ini.sections_.back();
      }
      continue;
    }
    const auto eq = line.find('=');
    if (!current || eq == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, eq));
    const std::string value = Trim(line.substr(eq + 1));
    bool replaced = false;
    for (auto& [k, v] : current->entries) {
      if (SameName(k, key)) {
        v = value;
        replaced = true;
      }
    }
    if (!replaced) current->entries.emplace_back(key, value);
  }
  return ini;
}

std::optional<std::string> IniFile::Get(const std::string& section, const std::string& key) const {
  for (const auto& s : sections_) {
    if (!SameName(s.name, section)) continue;
    for (const auto& [k, v] : s.entries) {
      if (SameName(k, key)) return v;
    }
  }
  return std::nullopt;
}

void IniFile::Set(const std::string& section, const std::string& key, const std::string& value) {
  for (auto& s : sections_) {
    if (!SameName(s.name, section)) continue;
    for (auto& [k, v] : s.entries) {
      if (SameName(k, key)) {
        v = value;
        return;
      }
    }
    s.entries.emplace_back(key, value);
    return;
  }
  sections_.push_back({section, {{key, value}}});
}

std::string IniFile::Text() const {
  std::string text;
  for (const auto& s : sections_) {
    if (!text.empty()) text += "\n";
    text += "[" + s.name + "]\n";
    for (const auto& [k, v] : s.entries) text += k + "=" + v + "\n";
  }
  return text;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
  std::string value = Get(section, key).value_or(def);
  if (value.size() > 1023) value.resize(1023);
  return value;
}

std::optional<long long> ParseIniInteger(const std::string& text) {
  std::string_view digits = text;
  int base = 10;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
    base = 16;
  }
  if (digits.empty()) return std::nullopt;
  long long value = 0;
  const char* end = digits.data() + digits.size();
  auto [ptr, ec] = std::from_chars(digits.data(), end, value, base);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

long long IniFile::ReadInt(const std::string& section, const std::string& key, long long def) const {
  const auto text = Get(section, key);
  if (!text) return def;
  return ParseIniInteger(*text).value_or(def);
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
  return ReadInt(section, key, def ? 1 : 0) != 0;
}

}  // namespace sonavel
