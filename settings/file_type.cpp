#include "settings/file_type.h"

#include "files/atomic_file.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sonavel {
namespace fs = std::filesystem;

namespace {

std::string FindTool(const std::string& name, const std::string& dirs) {
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const auto end = dirs.find(':', start);
    const std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

// Runs a tool with an argument list (no shell) and waits for it; a missing tool is skipped.
void RunTool(const std::string& name, const std::string& argument, const std::string& searchPath) {
  const std::string tool = FindTool(name, searchPath);
  if (tool.empty()) return;
  std::string arg0 = name;
  std::string arg1 = argument;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv, environ) == 0) {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  posix_spawn_file_actions_destroy(&actions);
}

void RefreshDatabases(const FileTypePaths& paths) {
  RunTool("update-mime-database", paths.DataHome + "/mime", paths.ToolPath);
  RunTool("update-desktop-database", paths.DataHome + "/applications", paths.ToolPath);
}

}  // namespace

std::string MimePackageText() {
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
             "  <mime-type type=\"") +
         kMimeType +
         "\">\n"
         "    <comment>Tablature Sonavel</comment>\n"
         "    <comment xml:lang=\"fr\">Tablature Sonavel</comment>\n"
         "    <sub-class-of type=\"text/html\"/>\n"
         "    <generic-icon name=\"" +
         kIconName +
         "\"/>\n"
         "    <glob pattern=\"*.snv\" weight=\"80\"/>\n"
         "  </mime-type>\n"
         "</mime-info>\n";
}

std::string DesktopExecArgument(const std::string& argument) {
  // Exec quoting: within double quotes, ", `, $ and \ take a backslash.
  std::string quoted = "\"";
  for (char ch : argument) {
    if (ch == '"' || ch == '`' || ch == '$' || ch == '\\') quoted.push_back('\\');
    quoted.push_back(ch);
  }
  quoted.push_back('"');
  // A desktop string value escapes backslashes once more; a literal % is written %%.
  std::string value;
  for (char ch : quoted) {
    if (ch == '\\') {
      value += "\\\\";
    } else if (ch == '%') {
      value += "%%";
    } else if (ch == '\n') {
      value += "\\n";
    } else {
      value.push_back(ch);
    }
  }
  return value;
}

std::string DesktopEntryText(const std::string& programPath) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Sonavel\n"
         "GenericName=Tablatures en intonation juste\n"
         "Comment=Éditer et jouer des tablatures polyphoniques en intonation juste\n"
         "Exec=" +
         DesktopExecArgument(programPath) +
         " %f\n"
         "Icon=" +
         kIconName +
         "\n"
         "Terminal=false\n"
         "Categories=AudioVideo;Audio;Music;\n"
         "MimeType=" +
         kMimeType +
         ";\n"
         "Keywords=tablature;intonation juste;comma;MIDI;musique;\n";
}

std::string IconSvgText() {
  // A tablature grid with a bent note: drawn for this program, clear at 16 and 48 pixels.
  return R"(<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48">
  <rect x="2" y="4" width="44" height="40" rx="4" fill="#fdfaf2" stroke="#5a4630" stroke-width="2"/>
  <rect x="2" y="4" width="44" height="9" rx="4" fill="#c0392b"/>
  <g stroke="#5a4630" stroke-width="1.5">
    <line x1="2" y1="22" x2="46" y2="22"/><line x1="2" y1="32" x2="46" y2="32"/>
    <line x1="17" y1="13" x2="17" y2="44"/><line x1="32" y1="13" x2="32" y2="44"/>
  </g>
  <path d="M9 38 C 16 36, 22 24, 39 18" fill="none" stroke="#1f5fa8" stroke-width="3" stroke-linecap="round"/>
  <circle cx="9" cy="38" r="3.5" fill="#1f5fa8"/><circle cx="39" cy="18" r="3.5" fill="#1f5fa8"/>
</svg>
)";
}

bool SystemRegistersFileType(const std::string& programPath) {
  const fs::path folder = fs::path(programPath).parent_path();
  if (folder.filename() != "bin") return false;
  const fs::path share = folder.parent_path() / "share";
  std::error_code ec;
  return fs::is_regular_file(share / "applications" / kDesktopId, ec) &&
         fs::is_regular_file(share / "mime" / "packages" / kMimePackage, ec);
}

Outcome RegisterFileType(const FileTypePaths& paths, const std::string& programPath) {
  struct Item { std::string path; std::string text; };
  const Item items[] = {
      {paths.MimePackage(), MimePackageText()},
      {paths.DesktopEntry(), DesktopEntryText(programPath)},
      {paths.Icon(), IconSvgText()},
  };
  for (const auto& item : items) {
    const fs::path folder = fs::path(item.path).parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder)) {
      // A part of the path that is a file is why the folder is not there.
      return Message{MessageId::RegistrationFolder, {folder.string()}, ec ? ec.value() : ENOTDIR};
    }
    if (const Outcome written = WriteWholeFile(item.path, item.text); !written.Ok()) {
      return Message{MessageId::RegistrationFile, {item.path}, written.Failure().SystemError};
    }
  }
  RefreshDatabases(paths);
  return Outcome::Done();
}

Outcome UnregisterFileType(const FileTypePaths& paths) {
  for (const std::string& path : {paths.DesktopEntry(), paths.Icon(), paths.MimePackage()}) {
    std::error_code ec;
    fs::remove(path, ec);
    if (ec) return Message{MessageId::RegistrationFolder, {path}, ec.value()};
  }
  RefreshDatabases(paths);
  return Outcome::Done();
}

}  // namespace sonavel
