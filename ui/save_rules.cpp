/*
 * Splits paths at the last '/' only. So WithDefaultExtension("v1.0/song", 0) looks at "song" alone
 * and returns "v1.0/song.snv", and FolderPart of "a/b.snv" is "a/".
 */
#include "ui/save_rules.h"

namespace sonavel {

bool HasHtmlExtension(const std::string& fileName) {
  const auto dot = fileName.rfind('.');
  // Four characters from the dot are compared, so ".html" and ".htm" both match.
  return dot != std::string::npos && fileName.compare(dot, 4, ".htm") == 0;
}

std::string FolderPart(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NamePart(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithDefaultExtension(const std::string& path, int filter) {
  if (NamePart(path).find('.') != std::string::npos) return path;
  return path + (filter == 0 ? ".snv" : ".html");
}

}  // namespace sonavel
