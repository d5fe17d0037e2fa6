#include "midi/midi_file_error.h"

namespace sonavel {

std::string CannotOpenMessage(const std::string& path) { return "Ne peut ouvrir le fichier " + path; }
std::string CannotCreateMessage(const std::string& path) { return "Ne peut créer le fichier " + path; }

}  // namespace sonavel
