// scale FICHIER SORTIE.scl [--pythagorean]: writes the scale the tablature sounds as a Scala file.
// The description line is the tablature's name (its file name without the extension).
#include <filesystem>
#include <ostream>

#include "app/cli/argument_reader.h"
#include "app/cli/commands.h"
#include "app/cli/own_inputs.h"
#include "app/cli/loaded_tablature.h"
#include "consort/scala_file.h"
#include "files/atomic_file.h"
#include "files/file_error.h"

namespace sonavel::cli {
namespace {

constexpr const char* Usage = "Usage : sonavel-cli scale FICHIER SORTIE.scl [--pythagorean]\n";

}  // namespace

int RunScale(const Arguments& args, std::ostream& out, std::ostream& err) {
  bool pythagorean = false;
  ArgumentReader reader(Usage);
  reader.Flag("--pythagorean", pythagorean);
  if (!reader.Read(args, 2, err)) return ExitError;
  const std::string& sourceFile = reader.Files()[0];
  const std::string& targetFile = reader.Files()[1];
  if (OverwritesAnInput(targetFile, {sourceFile}, err)) return ExitError;

  LoadedTablature tablature(sourceFile, err);
  std::vector<std::vector<std::optional<ExactPitch>>> voices;
  for (int v = 1; v < tablature.Grid.RowCount(); ++v) {
    std::vector<std::string> texts;
    for (int c = 0; c < tablature.Grid.ColCount(); ++c) texts.push_back(tablature.Grid.Cell(c, v));
    voices.push_back(VoicePitches(texts, pythagorean));
  }
  const std::filesystem::path source(sourceFile);
  const std::filesystem::path target(targetFile);
  const std::string text =
      ScalaText(target.filename().string(), source.stem().string(), TablatureScale(voices));
  if (const int error = WriteWholeFile(targetFile, text)) throw FileError(CreateFailedMessage(targetFile, error));
  out << targetFile << " enregistré\n";
  return ExitOk;
}

}  // namespace sonavel::cli
