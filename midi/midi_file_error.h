// The error that a Standard MIDI File command ends with; its text is shown to the user as is.
#pragma once
#include <stdexcept>
#include <string>

namespace sonavel {

class MidiFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "Ne peut ouvrir le fichier %s" and "Ne peut créer le fichier %s", with the path in place of %s.
std::string OpenFailedMessage(const std::string& path);
std::string CreateFailedMessage(const std::string& path);

}  // namespace sonavel
