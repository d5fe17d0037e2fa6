#include "tabfile/tablature_file.h"

#include <fstream>

#include "midi/atomic_file.h"
#include "tabfile/html_writer.h"
#include "tabfile/windows1252.h"

namespace sonavel {

namespace fs = std::filesystem;

std::string CannotOpenMessage(const fs::path& path) { return "Ne peut ouvrir le fichier " + path.string(); }
std::string CannotCreateMessage(const fs::path& path) { return "Ne peut créer le fichier " + path.string(); }

std::string LoadTablatureText(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) throw TabFileError(CannotOpenMessage(path));
  std::ifstream in(path, std::ios::binary);
  if (!in) throw TabFileError(CannotOpenMessage(path));
  std::string bytes;
  const auto size = fs::file_size(path, ec);
  if (!ec) bytes.reserve(static_cast<std::size_t>(size));
  char chunk[1 << 16];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
  if (in.bad()) throw TabFileError(CannotOpenMessage(path));
  return DecodeWindows1252(std::move(bytes));
}

void WriteTablatureFile(const fs::path& path, const std::vector<std::string>& lines) {
  if (!WriteFileAtomically(path.string(), EncodeTablatureFile(lines))) throw TabFileError(CannotCreateMessage(path));
}

void SaveTablature(const fs::path& path, const Tablature& tablature) {
  WriteTablatureFile(path, BuildHtmlLines(tablature));
}

}  // namespace sonavel
