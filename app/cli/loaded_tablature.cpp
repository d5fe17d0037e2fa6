#include "app/cli/loaded_tablature.h"

#include <ostream>

#include "consort/grid_tablature.h"
#include "tabfile/chaine_source.h"
#include "tabfile/find_from.h"
#include "tabfile/tablature_file.h"
#include "tabfile/tempo.h"

namespace sonavel::cli {

LoadedTablature::LoadedTablature(const std::filesystem::path& path, std::ostream& err)
    : answers_(std::make_unique<StreamPrompts>(err)) {
  Read(path);
}

LoadedTablature::LoadedTablature(const std::filesystem::path& path, std::ostream& err, TMidi& midi,
                                 PlaybackTimer& timer)
    : answers_(std::make_unique<StreamPrompts>(err)) {
  Read(path);
  consort_->AttachPlayback(midi, timer);
  consort_->SetInstrument(Instrument);
}

void LoadedTablature::Read(const std::filesystem::path& path) {
  TChaineSource source(LoadTablatureText(path));
  // The desktop program opens such a file as one empty column; a script is better told.
  const std::string& text = source.TextSource();  // at most MaxTablatureBytes
  if (FindIn(text, "<Table", 0, static_cast<std::int32_t>(text.size())) < 0) {
    throw TabFileError("Aucune table dans le fichier " + path.string() + " : ce n'est pas une tablature");
  }
  TablatureRead read = source.ReadTablature();
  TempoPosition = read.Value.TempoPosition.value_or(InitialTempoPosition);
  Instrument = read.Value.Instrument.value_or(MinInstrument);
  // The batch tool's answer is always Oui: the tablature is read on.
  AcceptSignature(read.SignatureFound, *answers_);
  MeasureText = std::move(read.Value.MeasureText);
  FillGrid(Grid, std::move(read.Value.Rows));
  consort_ = std::make_unique<TConsort>(Grid, MeasureText, *answers_);
  consort_->SetBeatMs(BeatMsFromTempoPosition(TempoPosition));
}

LoadedTablature::~LoadedTablature() = default;

}  // namespace sonavel::cli
