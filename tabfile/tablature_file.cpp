#include "tabfile/tablature_file.h"

#include <fstream>

#include "files/atomic_file.h"
#include "tabfile/html_writer.h"
#include "tabfile/windows1252.h"

namespace sonavel {

namespace fs = std::filesystem;

std::string LoadTablatureText(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) throw TabFileError(OpenFailedMessage(path.string()));
  std::ifstream in(path, std::ios::binary);
  if (!in) throw TabFileError(OpenFailedMessage(path.string()));
  std::string bytes;
  const auto size = fs::file_size(path, ec);
  if (!ec) bytes.reserve(static_cast<std::size_t>(size));
  char chunk[1 << 16];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
  if (in.bad()) throw TabFileError(OpenFailedMessage(path.string()));
  return DecodeWindows1252(std::move(bytes));
}

void WriteTablatureFile(const fs::path& path, const std::vector<std::string>& lines) {
  if (!WriteFileAtomically(path.string(), EncodeTablatureFile(lines))) throw TabFileError(CreateFailedMessage(path.string()));
}

void SaveTablature(const fs::path& path, const Tablature& tablature) {
  WriteTablatureFile(path, BuildHtmlLines(tablature));
}

}  // namespace sonavel
