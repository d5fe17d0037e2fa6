#include "files/file_error.h"

namespace sonavel {

std::string OpenFailedMessage(const std::string& path) { return "Ne peut ouvrir le fichier " + path; }
std::string CreateFailedMessage(const std::string& path) { return "Ne peut créer le fichier " + path; }

}  // namespace sonavel
