// The file-name rules of the save commands.
#pragma once
#include <string>

namespace sonavel {

inline constexpr const char* UntitledName = "SansNom";

// True when the extension of a file name (from its last ".") begins with ".htm", letter case
// included: such a file may hold more than the tablature, which a save would drop.
bool HasHtmlExtension(const std::string& fileName);
// Appends ".snv" (filter 0) or ".html" (any other filter) when the file name itself, folders
// aside, has no ".".
std::string WithDefaultExtension(const std::string& path, int filter);
// The folder part (with its trailing separator, empty when there is none) and the name part.
std::string FolderPart(const std::string& path);
std::string NamePart(const std::string& path);

}  // namespace sonavel
