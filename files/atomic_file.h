// Writing a whole file so that a failure never loses the old one: the bytes go to a temporary file
// beside the target, are flushed to the disk, and only then replace the target by a rename.
#pragma once
#include <string>
#include <string_view>

namespace sonavel {

// Writes `bytes` as the file `path`, creating or replacing it (through a symbolic link, the file it
// names). Tablature files, MIDI files, the settings and the desktop files are all written this way. Returns false (and leaves any older
// file of that name untouched, and no temporary file behind) when any step fails.
bool WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace sonavel
