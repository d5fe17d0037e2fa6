// A small ini reader and writer. Section and key names are kept exactly as written, in UTF-8
// ("Répertoires", "Barre d'outils"): QSettings would percent-encode them, which no other tool reads.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sonavel {

class IniFile {
 public:
  // Reads the file; a missing or unreadable file gives an empty ini (every key at its default).
  static IniFile Load(const std::string& path);
  static IniFile Parse(const std::string& text);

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
  };
  std::vector<Section> sections_;
};

// Reads one integer as the settings do; nullopt when the text is not one.
std::optional<long long> ParseIniInteger(const std::string& text);

}  // namespace sonavel
