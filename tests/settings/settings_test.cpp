#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "settings/environment.h"
#include "settings/settings.h"
#include "tests/support/temp_folder.h"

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

TEST(Settings, TuningKeysReadWithinTheirRanges) {
  struct Case {
    const char* text;
    std::string tuning;
    int range;
    int device;
  };
  const Case cases[] = {
      {"", "bend", 48, 127},
      {"accord=mts1\r\nétendue mpe=24\r\nmts appareil=16\r\n", "mts1", 24, 16},
      {"étendue mpe=0\r\nmts appareil=300\r\n", "bend", 1, 127},
      {"étendue mpe=500\r\nmts appareil=-4\r\n", "bend", 96, 0},
  };
  for (const Case& c : cases) {
    const SonavelSettings s = ReadSettings(IniFile::Parse(std::string("[Midi]\r\n") + c.text), SonavelSettings{});
    EXPECT_EQ(s.Tuning, c.tuning) << c.text;
    EXPECT_EQ(s.MpeRange, c.range) << c.text;
    EXPECT_EQ(s.MtsDevice, c.device) << c.text;
    IniFile ini;
    WriteSettings(ini, s);
    const SonavelSettings back = ReadSettings(ini, SonavelSettings{});
    EXPECT_EQ(back.Tuning, s.Tuning);
    EXPECT_EQ(back.MpeRange, s.MpeRange);
    EXPECT_EQ(back.MtsDevice, s.MtsDevice);
  }
}

TEST(Settings, DiapasonReadWithinItsRangeAndWrittenBack) {
  const std::pair<const char*, double> cases[] = {
      {"", 440.0},        {"415", 415.0},     {"432.125", 432.125}, {"466.1637", 440.0}, {"379.999", 440.0},
      {"480", 480.0},     {"415,3", 440.0},   {"abc", 440.0},       {"4e2", 440.0},      {"nan", 440.0},
  };
  for (const auto& [text, hz] : cases) {
    const SonavelSettings s =
        ReadSettings(IniFile::Parse(std::string("[Midi]\r\ndiapason=") + text + "\r\n"), SonavelSettings{});
    EXPECT_EQ(s.Diapason, hz) << text;
    IniFile ini;
    WriteSettings(ini, s);
    EXPECT_EQ(ReadSettings(ini, SonavelSettings{}).Diapason, hz) << text;
  }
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
  const testing::TempFolder folder("sonavel-settings");
  const fs::path home = folder.Path();
  fs::create_directories(home / "bin");
  Environment environment;
  environment.ConfigHome = (home / "config").string();
  const std::string program = (home / "bin" / "sonavel").string();
  EXPECT_EQ(SettingsPath(program, environment.ConfigFolder()), (home / "config" / "sonavel" / "sonavel.ini").string());
  std::ofstream(home / "bin" / "sonavel.ini") << "[Midi]\n";
  // a portable copy
  EXPECT_EQ(SettingsPath(program, environment.ConfigFolder()), (home / "bin" / "sonavel.ini").string());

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
}

// The settings file is read whatever is at its path, never more than a megabyte, never from a
// stream that would block the start or never end; a stream there is never written either.
// The folders the program derives from HOME and the XDG variables: a relative XDG folder is ignored,
// as the base directory rules say; the cache needs an absolute HOME, else it stays in memory.
TEST(Environment, FoldersFromHomeAndTheXdgVariables) {
  const std::string temp = fs::temp_directory_path().string();
  struct Case {
    const char* home;
    const char* xdg;  // the same value given to the three XDG variables
    std::string config, data, cache;
  };
  const Case cases[] = {
      {"/home/u", "", "/home/u/.config", "/home/u/.local/share", "/home/u/.cache/sonavel"},
      {"/home/u", "/x", "/x", "/x", "/x/sonavel"},
      {"/home/u", "relative", "/home/u/.config", "/home/u/.local/share", "/home/u/.cache/sonavel"},
      {"", "/x", "/x", "/x", "/x/sonavel"},
      {"", "", temp, (fs::path(temp) / "sonavel-data").string(), ""},
      {"home", "", "home/.config", "home/.local/share", ""},
  };
  for (const Case& c : cases) {
    Environment environment;
    environment.Home = c.home;
    environment.ConfigHome = environment.DataHome = environment.CacheHome = c.xdg;
    EXPECT_EQ(environment.ConfigFolder(), c.config) << "HOME=" << c.home << " XDG=" << c.xdg;
    EXPECT_EQ(environment.UserDataFolder(), c.data) << "HOME=" << c.home << " XDG=" << c.xdg;
    EXPECT_EQ(environment.CacheFolder(), c.cache) << "HOME=" << c.home << " XDG=" << c.xdg;
  }
}

TEST(Settings, HostileSettingsFilesGiveTheDefaults) {
  const testing::TempFolder folder("sonavel-hostile-ini");
  const fs::path home = folder.Path();
  fs::create_directories(home);
  const auto write = [&](const char* name, const std::string& text) {
    std::ofstream((home / name).string(), std::ios::binary) << text;
    return (home / name).string();
  };
  fs::create_symlink("/dev/zero", home / "zero.ini");
  ASSERT_EQ(::mkfifo((home / "tube.ini").c_str(), 0600), 0);
  const struct {
    const char* name;
    std::string path;
    bool calibration;  // "calibrage" as read
  } cases[] = {
      {"a link to /dev/zero", (home / "zero.ini").string(), true},
      {"a FIFO", (home / "tube.ini").string(), true},
      {"a folder", home.string(), true},
      {"more than a megabyte", write("gros.ini", "[Options]\ncalibrage=0\n;" + std::string(IniFile::MaxBytes, 'x')), true},
      {"a byte-order mark before the first section", write("bom.ini", "\xEF\xBB\xBF[Options]\r\ncalibrage=0\r\n"), false},
      {"just under a megabyte", write("juste.ini", "[Options]\ncalibrage=0\n;" + std::string(IniFile::MaxBytes - 30, 'x')), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IniFile::Load(c.path).ReadBool("Options", "calibrage", true), c.calibration) << c.name;
  }
  const Outcome refused = SaveIniFile(IniFile(), (home / "tube.ini").string());
  ASSERT_FALSE(refused.Ok());
  EXPECT_EQ(Text(refused.Failure()),
            "Ne peut écrire dans " + (home / "tube.ini").string() + " : ce n'est pas un fichier ordinaire");
  EXPECT_TRUE(fs::is_fifo(home / "tube.ini"));
}

// Many keys are read in a time that grows with the file, and the last of equal keys wins.
TEST(IniFile, ManyKeysAndEqualNames) {
  std::string text = "[Midi]\n";
  for (int i = 0; i < 100000; ++i) text += "cle" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  text += "[midi]\nCLE7=dernier\n";
  const IniFile ini = IniFile::Parse(text);
  EXPECT_EQ(ini.Get("MIDI", "cle99999"), "99999");
  EXPECT_EQ(ini.Get("Midi", "cle7"), "dernier");
  // One section, written once, its keys in their first order.
  const std::string written = ini.Text();
  EXPECT_EQ(written.find('['), 0u);
  EXPECT_EQ(written.find('[', 1), std::string::npos);
  EXPECT_EQ(written.substr(0, 24), "[Midi]\ncle0=0\ncle1=1\ncle");
}

}  // namespace
}  // namespace sonavel
