// The one error a file that cannot be read or written ends with. Its text is shown to the user as is.
#pragma once
#include <stdexcept>
#include <string>

namespace sonavel {

// Readers and writers of each format derive their own error from this one, so that a caller can tell
// them apart, while the sentences about the file itself are written once, here.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "Ne peut ouvrir le fichier %s" and "Ne peut créer le fichier %s", with the path in place of %s.
std::string OpenFailedMessage(const std::string& path);
std::string CreateFailedMessage(const std::string& path);

}  // namespace sonavel
