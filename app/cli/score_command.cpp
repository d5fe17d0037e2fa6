// score FICHIER SORTIE.musicxml [--pythagorean] [--title TEXTE] [--yes]: the tablature as a MusicXML
// score, one part per voice, every note at its exact pitch with its Helmholtz-Ellis accidental. The
// title is the tablature's name unless given; the instrument and the tempo are the file's. A
// tablature with faults is written only with --yes, as for the MIDI export.
#include <filesystem>
#include <optional>
#include <ostream>

#include "app/cli/argument_reader.h"
#include "app/cli/commands.h"
#include "app/cli/loaded_tablature.h"
#include "app/cli/own_inputs.h"
#include "consort/export_midi.h"
#include "consort/exports.h"
#include "files/message.h"

namespace sonavel::cli {
namespace {

constexpr const char* Usage =
    "Usage : sonavel-cli score FICHIER SORTIE.musicxml [--pythagorean] [--title TEXTE] [--yes]\n";

}  // namespace

int RunScore(const Arguments& args, std::ostream& out, std::ostream& err) {
  bool pythagorean = false;
  bool yes = false;
  std::optional<std::string> title;
  ArgumentReader reader(Usage);
  reader.Flag("--pythagorean", pythagorean).Flag("--yes", yes);
  reader.Option("--title", [&title](const std::string& value) {
    title = value;
    return true;
  });
  if (!reader.Read(args, 2, err)) return ExitError;
  const std::string& source = reader.Files()[0];
  const std::string& target = reader.Files()[1];
  if (OverwritesAnInput(target, {source}, err)) return ExitError;

  LoadedTablature tablature(source, err);
  TConsort& consort = tablature.Consort();
  consort.SetPythagorean(pythagorean);
  // An unreadable measure line ends the command before any file is made.
  const ScoreExport how = ScoreExportOf(consort, tablature.MeasureText, tablature.Instrument,
                                        title ? *title : std::filesystem::path(source).stem().string());
  consort.CheckSyntax(false);
  if (!consort.SyntaxOk() && !yes) {
    err << ExportFaultsQuestion << " Non (--yes pour exporter quand même)\n";
    return ExitFaults;
  }
  if (!ExportTablatureToScore(consort, how, target)) return ExitFaults;
  out << Text({MessageId::Saved, {target}}) << '\n';
  return ExitOk;
}

}  // namespace sonavel::cli
