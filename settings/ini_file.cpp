#include "settings/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <string_view>

#include "files/read_file.h"

namespace sonavel {
namespace {

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

// Names compare without regard to ASCII case, as ini files always have: they are looked up folded.
std::string Folded(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

IniFile IniFile::Load(const std::string& path) {
  if (path.empty()) return {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {};
  struct stat info {};
  ReadResult read;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) read = ReadWholeDescriptor(fd, MaxBytes);
  ::close(fd);
  if (read.Error != 0 || read.TooLarge) return {};
  return Parse(read.Bytes);
}

const IniFile::Section* IniFile::FindSection(const std::string& name) const {
  const auto found = sectionIndex_.find(Folded(name));
  return found == sectionIndex_.end() ? nullptr : &sections_[found->second];
}

IniFile::Section& IniFile::SectionNamed(const std::string& name) {
  const auto [at, added] = sectionIndex_.try_emplace(Folded(name), sections_.size());
  if (added) sections_.push_back({name, {}, {}});
  return sections_[at->second];
}

void IniFile::SetIn(Section& section, const std::string& key, const std::string& value) {
  const auto [at, added] = section.index.try_emplace(Folded(key), section.entries.size());
  if (added) {
    section.entries.emplace_back(key, value);
  } else {
    section.entries[at->second].second = value;
  }
}

IniFile IniFile::Parse(const std::string& whole) {
  IniFile ini;
  std::string_view text = whole;
  if (text.starts_with(ByteOrderMark)) text.remove_prefix(ByteOrderMark.size());
  std::size_t current = std::string::npos;
  while (!text.empty()) {
    const auto newline = text.find('\n');
    const std::string line = Trim(std::string(text.substr(0, newline)));
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[') {
      const auto close = line.find(']');
      const std::string name = Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      ini.SectionNamed(name);
      current = ini.sectionIndex_.at(Folded(name));
      continue;
    }
    const auto eq = line.find('=');
    if (current == std::string::npos || eq == std::string::npos) continue;
    SetIn(ini.sections_[current], Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
  }
  return ini;
}

std::optional<std::string> IniFile::Get(const std::string& section, const std::string& key) const {
  const Section* s = FindSection(section);
  if (s == nullptr) return std::nullopt;
  const auto found = s->index.find(Folded(key));
  if (found == s->index.end()) return std::nullopt;
  return s->entries[found->second].second;
}

void IniFile::Set(const std::string& section, const std::string& key, const std::string& value) {
  SetIn(SectionNamed(section), key, value);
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
