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

// "Ne peut ouvrir le fichier %s" and "Ne peut créer le fichier %s", with the path in place of %s,
// followed by the system's reason in French when one is given (an errno value, 0 for none):
// "Ne peut créer le fichier a.snv : plus de place sur le disque". An empty name is said to be one.
std::string OpenFailedMessage(const std::string& path, int systemError = 0);
std::string CreateFailedMessage(const std::string& path, int systemError = 0);

// The reason for an errno value, in French ("permission refusée"); empty for 0.
std::string FileErrorReason(int systemError);

}  // namespace sonavel
