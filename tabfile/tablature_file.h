// Reading and saving tablature files on disk.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "files/file_error.h"
#include "tabfile/tablature.h"

namespace sonavel {

// A tablature file that cannot be read or written, or a table too large to read. Its message is the
// user's.
class TabFileError : public FileError {
 public:
  using FileError::FileError;
};

// The whole text of a tablature file, decoded from Windows-1252 into UTF-8, ready for TChaineSource.
// Throws TabFileError ("Ne peut ouvrir le fichier %s") when it cannot be read.
std::string LoadTablatureText(const std::filesystem::path& path);

// The save command's one call: the lines of BuildHtmlLines written as a tablature file
// (Windows-1252, CR LF after every line) so that the file at `path` holds either its previous content
// or the new one, never a part: the bytes go to a new file beside the target, are flushed to the
// disk, and that file is renamed over the target. A symbolic link is followed, so the file it names
// is replaced; an existing file keeps its permissions. Throws TabFileError ("Ne peut créer le
// fichier %s"), and then nothing at `path` has changed.
void WriteTablatureFile(const std::filesystem::path& path, const std::vector<std::string>& lines);

// BuildHtmlLines and WriteTablatureFile together.
void SaveTablature(const std::filesystem::path& path, const Tablature& tablature);

}  // namespace sonavel
