// export-midi FICHIER SORTIE.mid [--instrument N] [--pythagorean] [--yes]: the MIDI export command.
// The instrument is the file's unless given; the tempo is the one the tempo bar shows at the file's
// position (120 when the file has none); the time signature is read from the measure line. A
// tablature with faults is exported only with --yes; without it the question is printed and the
// command fails with status 1.
#include <charconv>
#include <ostream>

#include "app/cli/commands.h"
#include "app/cli/loaded_tablature.h"
#include "consort/export_midi.h"
#include "midi/smf_writer.h"
#include "midi/time_signature.h"
#include "tabfile/tempo.h"

namespace sonavel::cli {
namespace {

constexpr const char* Usage =
    "Usage : sonavel-cli export-midi FICHIER SORTIE.mid [--instrument N] [--pythagorean] [--yes]\n";

bool ReadInt(const std::string& text, int& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

}  // namespace

int RunExportMidi(const Arguments& args, std::ostream& out, std::ostream& err) {
  std::vector<const std::string*> files;
  int instrument = -1;
  bool pythagorean = false;
  bool yes = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--instrument" && i + 1 < args.size() && ReadInt(args[i + 1], instrument)) {
      instrument = ClampInstrument(instrument);
      ++i;
    } else if (arg == "--pythagorean") {
      pythagorean = true;
    } else if (arg == "--yes") {
      yes = true;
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
  TConsort& consort = tablature.Consort();
  consort.Pythagorean = pythagorean;
  // An unreadable measure line ends the command before any file is made.
  const TimeSignature signature = Mesure(tablature.MeasureText);
  const auto tempo = static_cast<std::uint32_t>(60000 / consort.BeatMs);
  if (instrument < 0) instrument = tablature.Instrument;

  consort.CheckSyntax(false);
  if (!consort.SyntaxOk && !yes) {
    err << ExportFaultsQuestion << " Non (--yes pour exporter quand même)\n";
    return ExitFaults;
  }
  TEnregistreurMidi writer(*files[1], signature.Numerator, signature.Denominator, tempo);
  if (!consort.ExportMidi(writer, instrument)) return ExitFaults;
  writer.SaveToFile();
  out << *files[1] << " enregistré\n";
  return ExitOk;
}

}  // namespace sonavel::cli
