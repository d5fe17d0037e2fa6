// A small ini reader and writer. Section and key names are kept exactly as written, in UTF-8
// ("Répertoires", "Barre d'outils"): QSettings would percent-encode them, which no other tool reads.
#pragma once
#include <optional>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sonavel {

class IniFile {
 public:
  // Reads the file; a missing or unreadable file gives an empty ini (every key at its default), and
  // so does anything but a regular file (a FIFO would block the start, a device never end) and a
  // file larger than MaxBytes, which the program never writes.
  static IniFile Load(const std::string& path);
  // Reads the text, in a time that grows with its length only; a UTF-8 byte-order mark is skipped.
  static IniFile Parse(const std::string& text);
  static constexpr std::size_t MaxBytes = std::size_t{1} << 20;

  std::optional<std::string> Get(const std::string& section, const std::string& key) const;
  void Set(const std::string& section, const std::string& key, const std::string& value);
  std::string Text() const;

  // A text value, as a 1024-byte buffer holds it (at most 1023 characters).
  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  // An integer; "0x..." or "0X..." (longer than two characters) is hexadecimal; anything that is not
  // an integer gives the default.
  long long ReadInt(const std::string& section, const std::string& key, long long def) const;
  bool ReadBool(const std::string& section, const std::string& key, bool def) const;

 private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;
    std::unordered_map<std::string, std::size_t> index;  // folded key -> entry
  };
  const Section* FindSection(const std::string& name) const;
  Section& SectionNamed(const std::string& name);
  static void SetIn(Section& section, const std::string& key, const std::string& value);

  std::vector<Section> sections_;
  std::unordered_map<std::string, std::size_t> sectionIndex_;  // folded name -> section
};

// Reads one integer as the settings do; nullopt when the text is not one.
std::optional<long long> ParseIniInteger(const std::string& text);

}  // namespace sonavel
