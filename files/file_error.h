// The one error a file that cannot be read or written ends with. It carries what to say as a
// Message (files/message.h); what() is its French text, shown to the user as is.
#pragma once
#include <stdexcept>
#include <string>

#include "files/message.h"

namespace sonavel {

// Readers and writers of each format derive their own error from this one, so that a caller can tell
// them apart, while the sentences about the file itself are written once, here.
class FileError : public std::runtime_error {
 public:
  explicit FileError(Message message) : std::runtime_error(Text(message)), message_(std::move(message)) {}
  // A sentence still written out where it is raised.
  explicit FileError(const std::string& text) : FileError(Message{MessageId::Verbatim, {text}}) {}
  const Message& Said() const { return message_; }

 private:
  Message message_;
};

// "Ne peut ouvrir le fichier %s" and "Ne peut créer le fichier %s", with the path in place of %s,
// followed by the system's reason in French when one is given (an errno value, 0 for none):
// "Ne peut créer le fichier a.snv : plus de place sur le disque". An empty name is said to be one.
std::string OpenFailedMessage(const std::string& path, int systemError = 0);
std::string CreateFailedMessage(const std::string& path, int systemError = 0);
// The same as values.
inline Message OpenFailed(const std::string& path, int systemError = 0) {
  return {MessageId::OpenFailed, {path}, systemError};
}
inline Message CreateFailed(const std::string& path, int systemError = 0) {
  return {MessageId::CreateFailed, {path}, systemError};
}

// The reason for an errno value, in French ("permission refusée"); empty for 0.
std::string FileErrorReason(int systemError);

}  // namespace sonavel
