// plot FICHIER SORTIE.svg [--pythagorean] [--lattice COLONNE]: the pitch picture of the whole
// tablature, every note at its exact pitch against time, or the lattice of one column, as an SVG
// file (or a PNG image where the tool is built with Qt).
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <ostream>

#include "app/cli/argument_reader.h"
#include "app/cli/commands.h"
#include "app/cli/own_inputs.h"
#include "app/cli/loaded_tablature.h"
#include "app/cli/plot_image.h"
#include "files/atomic_file.h"
#include "files/file_error.h"
#include "plot/lattice_scene.h"
#include "plot/pitch_picture.h"
#include "plot/pitch_scene.h"
#include "plot/svg_writer.h"

namespace sonavel::cli {
namespace {

constexpr const char* Usage =
    "Usage : sonavel-cli plot FICHIER SORTIE.svg|SORTIE.png [--pythagorean] [--lattice COLONNE]\n";

// The page of a lattice.
constexpr double LatticeWidth = 480.0;
constexpr double LatticeHeight = 360.0;
constexpr double LatticeUnit = 56.0;

bool EndsWithPng(const std::string& name) {
  if (name.size() < 4) return false;
  std::string end = name.substr(name.size() - 4);
  std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return std::tolower(c); });
  return end == ".png";
}

}  // namespace

int RunPlot(const Arguments& args, std::ostream& out, std::ostream& err) {
  bool pythagorean = false;
  std::optional<std::string> latticeColumn;
  ArgumentReader reader(Usage);
  reader.Flag("--pythagorean", pythagorean);
  reader.Option("--lattice", [&latticeColumn](const std::string& value) {
    if (latticeColumn) return false;  // one lattice at a time
    latticeColumn = value;
    return true;
  });
  if (!reader.Read(args, 2, err)) return ExitError;
  const std::string& source = reader.Files()[0];
  const std::string& target = reader.Files()[1];
  if (OverwritesAnInput(target, {source}, err)) return ExitError;
  const bool png = EndsWithPng(target);
  if (png && !PngAvailable()) {
    err << "sonavel-cli: cette version est construite sans Qt et n'écrit pas d'image PNG : "
           "demandez un fichier .svg\n";
    return ExitError;
  }

  LoadedTablature tablature(source, err);
  const PitchPicture picture = BuildPitchPicture(tablature.Grid, {.Pythagorean = pythagorean});
  const std::string name = std::filesystem::path(source).stem().string();
  Outcome written = Outcome::Done();
  if (latticeColumn) {
    int column = 0;
    if (!ReadInteger(*latticeColumn, 1, picture.Columns, column)) {
      err << "sonavel-cli: colonne « " << *latticeColumn << " » introuvable : la tablature a " << picture.Columns
          << " colonne" << (picture.Columns > 1 ? "s" : "") << '\n';
      return ExitError;
    }
    const LatticeScene scene =
        FitLattice(AllPoints(picture), SoundingPoints(picture, column - 1), LatticeWidth, LatticeHeight, LatticeUnit);
    written = png ? WriteLatticePng(scene, target)
                  : WriteWholeFile(target, LatticeSvg(scene, name + ", colonne " + std::to_string(column)));
  } else if (png) {
    written = WritePitchPng(picture, target);
  } else {
    written = WriteWholeFile(target, PitchSvg(picture, PageScene(picture, SvgPixelsPerBeat, SvgPixelsPerCent), name));
  }
  if (!written.Ok()) throw FileError(written.Failure());
  out << target << " enregistré\n";
  return ExitOk;
}

}  // namespace sonavel::cli
