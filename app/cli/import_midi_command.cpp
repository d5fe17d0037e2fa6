// import-midi FICHIER.mid SORTIE.snv [--resolution 1|2|4|...|256]: the MIDI import command. The
// tablature is written with the tempo bar at 100, as the import leaves it; the resolution used (which
// the file's division may make coarser than the one asked for) is printed.
#include <charconv>
#include <ostream>

#include "app/cli/commands.h"
#include "consort/midi_import.h"
#include "tabfile/tablature_file.h"
#include "tabfile/tempo.h"

namespace sonavel::cli {
namespace {

constexpr const char* Usage = "Usage : sonavel-cli import-midi FICHIER.mid SORTIE.snv [--resolution 1|2|4|...|256]\n";
// The measure line of a new tablature window.
constexpr const char* NewMeasureLine = "<mesure>";

// One of the resolutions the import dialog lists.
bool ReadResolution(const std::string& text, std::int32_t& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return false;
  for (std::size_t item = 0; item < ResolutionItems.size(); ++item) {
    if (value == ResolutionOfItem(static_cast<int>(item))) return true;
  }
  return false;
}

}  // namespace

int RunImportMidi(const Arguments& args, std::ostream& out, std::ostream& err) {
  std::vector<const std::string*> files;
  std::int32_t resolution = 1;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--resolution" && i + 1 < args.size() && ReadResolution(args[i + 1], resolution)) {
      ++i;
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

  // A file that cannot be read, or that states no division, ends the command before any file is made.
  ImportedMidi imported = ImportMidiFile(*files[0], resolution);
  imported.Value.MeasureText = NewMeasureLine;
  imported.Value.Instrument = MinInstrument;
  SaveTablature(*files[1], imported.Value);
  out << "résolution " << imported.Resolution << " ("
      << ResolutionItems[static_cast<std::size_t>(ItemOfResolution(imported.Resolution))] << ")\n";
  return ExitOk;
}

}  // namespace sonavel::cli
