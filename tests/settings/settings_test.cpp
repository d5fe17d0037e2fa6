#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "settings/settings.h"

namespace sonavel {
namespace {
namespace fs = std::filesystem;

TEST(IniFile, Integers) {
  struct Row { const char* text; long long value; };
  const Row rows[] = {{"0x10", 16}, {"0X1f", 31}, {"16", 16}, {"-3", -3}, {"abc", 99},
                      {"0x", 99},   {"12a", 99},  {"", 99},   {"0xZZ", 99}};
  for (const auto& r : rows) {
    IniFile ini = IniFile::Parse(std::string("[Midi]\ninstrument=") + r.text + "\n");
    EXPECT_EQ(ini.ReadInt("Midi", "instrument", 99), r.value) << r.text;
  }
}

TEST(Settings, DefaultsWhenNothingIsThere) {
  SonavelSettings defaults;
  defaults.LastFolder = "/home/u";
  const SonavelSettings s = ReadSettings(IniFile{}, defaults);
  EXPECT_EQ(s.LastFolder, "/home/u");
  EXPECT_EQ(s.Instrument, 0);
  EXPECT_TRUE(s.ImportEnabled);
  // The file can still turn the import off.
  EXPECT_FALSE(ReadSettings(IniFile::Parse("[Midi]\r\nimportation=0\r\n"), defaults).ImportEnabled);
  EXPECT_FALSE(s.Installed);
  EXPECT_TRUE(s.Toolbar);
  EXPECT_TRUE(s.SnvExtension);
  EXPECT_EQ(s.Width, 578);
}

TEST(Settings, ReadValuesAndRanges) {
  const IniFile ini = IniFile::Parse(
      "[Répertoires]\r\nDernier=/musique/\r\n[Midi]\r\ninstrument=300\r\nimportation=1\r\n"
      "[Fenêtre]\r\nHaut=0x20\r\nGauche=bad\r\n[Options]\r\ninstallées=1\r\nBarre d'outils=0\r\nsnv=0\r\n");
  const SonavelSettings s = ReadSettings(ini, SonavelSettings{});
  EXPECT_EQ(s.LastFolder, "/musique/");
  EXPECT_EQ(s.Instrument, 128);
  EXPECT_TRUE(s.ImportEnabled);
  EXPECT_EQ(s.Top, 32);
  EXPECT_EQ(s.Left, 217);  // not a number: the default
  EXPECT_TRUE(s.Installed);
  EXPECT_FALSE(s.Toolbar);
  EXPECT_FALSE(s.SnvExtension);
}

TEST(Settings, WrittenLiterallyAndReadBack) {
  SonavelSettings s;
  s.LastFolder = "/home/u/Musique/";
  s.Instrument = 20;
  s.ImportEnabled = true;
  s.Toolbar = false;
  IniFile ini;
  WriteSettings(ini, s);
  const std::string text = ini.Text();
  // Names as written, in UTF-8, never percent-encoded.
  for (const char* line : {"[Répertoires]\nDernier=/home/u/Musique/\n", "[Midi]\ninstrument=20\nimportation=1\n",
                           "[Fenêtre]\nHaut=175\nGauche=217\nHauteur=160\nLargeur=578\n",
                           "[Options]\nBarre d'outils=0\nsnv=1\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
  }
  EXPECT_EQ(text.find("installées"), std::string::npos);  // written only at the first start
  const SonavelSettings back = ReadSettings(IniFile::Parse(text), SonavelSettings{});
  EXPECT_EQ(back.LastFolder, s.LastFolder);
  EXPECT_EQ(back.Instrument, 20);
  EXPECT_TRUE(back.ImportEnabled);
  EXPECT_FALSE(back.Toolbar);

  SonavelSettings noFolder;
  IniFile other;
  WriteSettings(other, noFolder);
  EXPECT_EQ(other.Text().find("Dernier"), std::string::npos);
}

TEST(Settings, PathAndSave) {
  const fs::path home = fs::temp_directory_path() / ("sonavel-settings-" + std::to_string(::getpid()));
  fs::remove_all(home);
  fs::create_directories(home / "bin");
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  const std::string program = (home / "bin" / "sonavel").string();
  EXPECT_EQ(SettingsPath(program), (home / "config" / "sonavel" / "sonavel.ini").string());
  std::ofstream(home / "bin" / "sonavel.ini") << "[Midi]\n";
  EXPECT_EQ(SettingsPath(program), (home / "bin" / "sonavel.ini").string());  // a portable copy

  IniFile ini;
  ini.Set("Options", "installées", "1");
  const std::string path = (home / "config" / "sonavel" / "sonavel.ini").string();
  ASSERT_TRUE(SaveIniFile(ini, path).Ok());
  EXPECT_TRUE(IniFile::Load(path).ReadBool("Options", "installées", false));

  // A folder that cannot hold the file: the French message names the path and the reason, nothing
  // is left behind.
  const std::string bad = (home / "bin" / "sonavel.ini" / "x.ini").string();
  const Outcome failed = SaveIniFile(ini, bad);
  ASSERT_FALSE(failed.Ok());
  EXPECT_EQ(Text(failed.Failure()), "Ne peut écrire dans " + bad + " : un élément du chemin n'est pas un dossier");
  fs::remove_all(home);
}

}  // namespace
}  // namespace sonavel
