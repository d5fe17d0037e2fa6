#include "settings/environment.h"

#include <filesystem>

namespace sonavel {
namespace fs = std::filesystem;

namespace {

bool Absolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

}  // namespace

std::string Environment::ConfigFolder() const {
  if (Absolute(ConfigHome)) return ConfigHome;
  if (!Home.empty()) return (fs::path(Home) / ".config").string();
  return fs::temp_directory_path().string();
}

std::string Environment::UserDataFolder() const {
  if (Absolute(DataHome)) return DataHome;
  if (!Home.empty()) return Home + "/.local/share";
  return (fs::temp_directory_path() / "sonavel-data").string();
}

std::string Environment::CacheFolder() const {
  if (Absolute(CacheHome)) return (fs::path(CacheHome) / "sonavel").string();
  if (Absolute(Home)) return (fs::path(Home) / ".cache" / "sonavel").string();
  return {};
}

}  // namespace sonavel
