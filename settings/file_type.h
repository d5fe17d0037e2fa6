// Registers the tablature file type with the desktop, for the current user: a shared-mime-info type
// for *.snv, a desktop entry that opens such files in the program, and the program's icon.
#pragma once
#include <string>

#include "files/message.h"

namespace sonavel {

inline constexpr const char* kDesktopId = "sonavel.desktop";        // also what `cmake --install` installs
inline constexpr const char* kMimeType = "application/x-sonavel";   // the type named "SonavelFile"
inline constexpr const char* kMimePackage = "sonavel.xml";
inline constexpr const char* kIconName = "sonavel";

struct FileTypePaths {
  std::string DataHome;  // Environment::UserDataFolder: $XDG_DATA_HOME or ~/.local/share
  // Where the tools that refresh the desktop's databases are looked for (Environment::Path).
  std::string ToolPath = "/usr/bin:/bin";
  std::string MimePackage() const { return DataHome + "/mime/packages/" + kMimePackage; }
  std::string DesktopEntry() const { return DataHome + "/applications/" + kDesktopId; }
  std::string Icon() const { return DataHome + "/icons/hicolor/scalable/apps/" + std::string(kIconName) + ".svg"; }
};

// The texts written, from the program's full path.
std::string MimePackageText();
std::string DesktopEntryText(const std::string& programPath);
std::string IconSvgText();
// Quotes one argument of a desktop entry's Exec key, then escapes it as a desktop string value.
std::string DesktopExecArgument(const std::string& argument);

// True when the program runs from an installed prefix (PREFIX/bin/PROGRAM) whose PREFIX/share
// already holds the desktop entry and the MIME type for every user, as the Debian package installs
// them. The first start then registers nothing for the user: a per-user copy would hide the
// package's later entries and outlive the package's removal, pointing at a program gone.
bool SystemRegistersFileType(const std::string& programPath);

// Installs the three files and refreshes the MIME and desktop databases when their tools exist.
// A failure names the folder or the file, with the system's reason.
Outcome RegisterFileType(const FileTypePaths& paths, const std::string& programPath);
// Removes exactly what RegisterFileType installed; a file that is not there is no error.
Outcome UnregisterFileType(const FileTypePaths& paths);

}  // namespace sonavel
