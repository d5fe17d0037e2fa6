// The error that a Standard MIDI File command ends with; its text is shown to the user as is.
#pragma once
#include "files/file_error.h"

namespace sonavel {

class MidiFileError : public FileError {
 public:
  using FileError::FileError;
};

}  // namespace sonavel
