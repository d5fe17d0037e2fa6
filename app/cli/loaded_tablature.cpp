#include "app/cli/loaded_tablature.h"

#include <ostream>

#include "consort/grid_tablature.h"
#include "tabfile/chaine_source.h"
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
  TablatureRead read = source.ReadTablature();
  TempoPosition = read.Value.TempoPosition.value_or(InitialTempoPosition);
  Instrument = read.Value.Instrument.value_or(MinInstrument);
  // The batch tool's answer is always Oui: the tablature is read on.
  AcceptSignature(read.SignatureFound, *answers_);
  MeasureText = std::move(read.Value.MeasureText);
  FillGrid(Grid, std::move(read.Value.Rows));
  consort_ = std::make_unique<TConsort>(Grid, MeasureText, *answers_);
  consort_->BeatMs = BeatMsFromTempoPosition(TempoPosition);
}

LoadedTablature::~LoadedTablature() = default;

}  // namespace sonavel::cli
