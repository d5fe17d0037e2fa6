// plot FICHIER SORTIE.svg [--pythagorean] [--lattice COLONNE]: the pitch picture of the whole
// tablature, every note at its exact pitch against time, or the lattice of one column, as an SVG
// file (or a PNG image where the tool is built with Qt).
#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <optional>
#include <ostream>

#include "app/cli/commands.h"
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

std::optional<int> ColumnNumber(const std::string& text) {
  int value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

int RunPlot(const Arguments& args, std::ostream& out, std::ostream& err) {
  std::vector<const std::string*> files;
  bool pythagorean = false;
  const std::string* latticeColumn = nullptr;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--pythagorean") {
      pythagorean = true;
    } else if (arg == "--lattice" && i + 1 < args.size() && !latticeColumn) {
      latticeColumn = &args[++i];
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
  const std::string& target = *files[1];
  const bool png = EndsWithPng(target);
  if (png && !PngAvailable()) {
    err << "sonavel-cli: cette version est construite sans Qt et n'écrit pas d'image PNG : "
           "demandez un fichier .svg\n";
    return ExitError;
  }

  LoadedTablature tablature(*files[0], err);
  const PitchPicture picture = BuildPitchPicture(tablature.Grid, {.Pythagorean = pythagorean});
  const std::string name = std::filesystem::path(*files[0]).stem().string();
  int error = 0;
  if (latticeColumn) {
    const std::optional<int> column = ColumnNumber(*latticeColumn);
    if (!column || *column < 1 || *column > picture.Columns) {
      err << "sonavel-cli: colonne « " << *latticeColumn << " » introuvable : la tablature a " << picture.Columns
          << " colonne" << (picture.Columns > 1 ? "s" : "") << '\n';
      return ExitError;
    }
    const LatticeScene scene =
        FitLattice(AllPoints(picture), SoundingPoints(picture, *column - 1), LatticeWidth, LatticeHeight, LatticeUnit);
    error = png ? WriteLatticePng(scene, target)
                : WriteWholeFile(target, LatticeSvg(scene, name + ", colonne " + std::to_string(*column)));
  } else if (png) {
    error = WritePitchPng(picture, target);
  } else {
    error = WriteWholeFile(target, PitchSvg(picture, PageScene(picture, SvgPixelsPerBeat, SvgPixelsPerCent), name));
  }
  if (error != 0) throw FileError(CreateFailedMessage(target, error));
  out << target << " enregistré\n";
  return ExitOk;
}

}  // namespace sonavel::cli
