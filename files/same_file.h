// Whether a file about to be written is one that the same command reads: writing it would replace
// the very input the output is made from.
#pragma once
#include <string>

#include "files/message.h"

namespace sonavel {

// True when `output` names an existing regular file that is `input` itself: the same device and
// inode, whatever the spelling, symbolic links or hard links in between. A FIFO or a device is never
// replaced by a write (see AtomicFile), so it is never taken for an input being destroyed.
bool WouldOverwrite(const std::string& output, const std::string& input);
// The same for an input already open (the standard input).
bool WouldOverwrite(const std::string& output, int inputDescriptor);

// "Ne peut créer le fichier OUT : c'est le fichier d'entrée IN, il serait détruit"; an empty input
// names the standard input.
inline Message OverwritesInput(const std::string& output, const std::string& input) {
  return {MessageId::OverwritesInput, {output, input}};
}

}  // namespace sonavel
