#include "tabfile/tablature_file.h"

#include "files/atomic_file.h"
#include "files/limits.h"
#include "files/read_file.h"
#include "tabfile/chaine_source.h"
#include "tabfile/html_writer.h"
#include "tabfile/windows1252.h"

namespace sonavel {

namespace fs = std::filesystem;

std::string LoadTablatureText(const fs::path& path) {
  ReadResult read = ReadWholeFile(path.string(), MaxTablatureBytes);
  if (read.Error != 0) throw TabFileError(OpenFailed(path.string(), read.Error));
  if (read.TooLarge) throw TabFileError(TooLargeMessage);
  return DecodeWindows1252(std::move(read.Bytes));
}

void WriteTablatureFile(const fs::path& path, const std::vector<std::string>& lines) {
  const std::string bytes = EncodeTablatureFile(lines);
  if (bytes.size() > MaxTablatureBytes) {
    throw TabFileError(Message{MessageId::TablatureTooLargeToSave, {std::to_string(MaxTablatureBytes >> 20)}});
  }
  if (const Outcome written = WriteWholeFile(path.string(), bytes); !written.Ok()) throw TabFileError(written.Failure());
}

void SaveTablature(const fs::path& path, const Tablature& tablature) {
  WriteTablatureFile(path, BuildHtmlLines(tablature));
}

}  // namespace sonavel
