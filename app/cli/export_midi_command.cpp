// export-midi FICHIER SORTIE.mid [--instrument N] [--pythagorean] [--tuning bend|mpe|mts|mts1]
// [--diapason HZ] [--yes]:
// the MIDI export command.
// The instrument is the file's unless given; the tempo is the beat's length at the file's tempo
// position (120 when the file has none); the time signature is read from the measure line. A
// tablature with faults is exported only with --yes; without it the question is printed and the
// command fails with status 1.
#include <ostream>

#include "app/cli/argument_reader.h"
#include "app/cli/tuning_options.h"
#include "app/cli/commands.h"
#include "app/cli/own_inputs.h"
#include "app/cli/loaded_tablature.h"
#include "consort/export_midi.h"
#include "consort/exports.h"
#include "files/message.h"
#include "tabfile/tempo.h"

namespace sonavel::cli {
namespace {

constexpr const char* Usage =
    "Usage : sonavel-cli export-midi FICHIER SORTIE.mid [--instrument N] [--pythagorean] "
    "[--tuning bend|mpe|mts|mts1] [--diapason HZ] [--yes]\n";

}  // namespace

int RunExportMidi(const Arguments& args, std::ostream& out, std::ostream& err) {
  int instrument = -1;
  bool pythagorean = false;
  bool yes = false;
  ArgumentReader reader(Usage);
  reader.Integer("--instrument", MinInstrument, MaxInstrument, instrument);
  reader.Flag("--pythagorean", pythagorean).Flag("--yes", yes);
  TuningSetup tuning;
  reader.Option("--tuning", [&tuning](const std::string& value) { return ReadTuningMethod(value, tuning.Method); },
                TuningMethodsExpected);
  reader.Option("--diapason", [&tuning](const std::string& value) { return ReadDiapason(value, tuning.DiapasonHz); },
                DiapasonExpected);
  if (!reader.Read(args, 2, err)) return ExitError;
  const std::string& source = reader.Files()[0];
  const std::string& target = reader.Files()[1];
  if (OverwritesAnInput(target, {source}, err)) return ExitError;

  LoadedTablature tablature(source, err);
  TConsort& consort = tablature.Consort();
  consort.SetPythagorean(pythagorean);
  if (instrument < 0) instrument = tablature.Instrument;
  // An unreadable measure line ends the command before any file is made.
  MidiExport how = MidiExportOf(consort, tablature.MeasureText, instrument);
  how.Tuning = tuning;

  consort.CheckSyntax(false);
  if (!consort.SyntaxOk() && !yes) {
    err << ExportFaultsQuestion << " Non (--yes pour exporter quand même)\n";
    return ExitFaults;
  }
  if (!ExportTablatureToMidi(consort, how, target)) return ExitFaults;
  out << Text({MessageId::Saved, {target}}) << '\n';
  if (const std::string voices = VoicesNotPlayedMessage(tablature.Grid.RowCount() - 1); !voices.empty()) {
    err << voices << '\n';
  }
  return ExitOk;
}

}  // namespace sonavel::cli
