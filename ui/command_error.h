// An error that ends a command: its French text is shown in a message box and the program goes on.
#pragma once
#include <stdexcept>
#include <string>

namespace sonavel {

class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline std::string CannotOpenMessage(const std::string& path) { return "Ne peut ouvrir le fichier " + path; }
inline std::string CannotCreateMessage(const std::string& path) { return "Ne peut créer le fichier " + path; }

}  // namespace sonavel
