// scale FICHIER SORTIE.scl [--pythagorean]: writes the scale the tablature sounds as a Scala file.
// The description line is the tablature's name (its file name without the extension).
#include <filesystem>
#include <ostream>

#include "app/cli/commands.h"
#include "app/cli/loaded_tablature.h"
#include "consort/scala_file.h"
#include "files/atomic_file.h"
#include "files/file_error.h"

namespace sonavel::cli {
namespace {

constexpr const char* Usage = "Usage : sonavel-cli scale FICHIER SORTIE.scl [--pythagorean]\n";

}  // namespace

int RunScale(const Arguments& args, std::ostream& out, std::ostream& err) {
  std::vector<const std::string*> files;
  bool pythagorean = false;
  for (const std::string& arg : args) {
    if (arg == "--pythagorean") {
      pythagorean = true;
    } else if (!arg.starts_with("--") && files.size() < 2) {
      files.push_back(&arg);
    } else {
      err << Usage;
      return ExitError;
    }
  }
  if (files.size() != 2) {
    err << Usage;
    return ExitError;
  }

  LoadedTablature tablature(*files[0], err);
  std::vector<std::vector<std::optional<ExactPitch>>> voices;
  for (int v = 1; v < tablature.Grid.RowCount(); ++v) {
    std::vector<std::string> texts;
    for (int c = 0; c < tablature.Grid.ColCount(); ++c) texts.push_back(tablature.Grid.Cell(c, v));
    voices.push_back(VoicePitches(texts, pythagorean));
  }
  const std::filesystem::path source(*files[0]);
  const std::filesystem::path target(*files[1]);
  const std::string text =
      ScalaText(target.filename().string(), source.stem().string(), TablatureScale(voices));
  if (!WriteFileAtomically(*files[1], text)) throw FileError(CreateFailedMessage(*files[1]));
  out << *files[1] << " enregistré\n";
  return ExitOk;
}

}  // namespace sonavel::cli
