#include "app/cli/loaded_tablature.h"

#include <ostream>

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
  RecordedSettings settings;
  TChaineSource source(LoadTablatureText(path));
  source.ReadTablature(Grid, *answers_, settings);
  TempoPosition = settings.TempoPosition.value_or(InitialTempoPosition);
  Instrument = settings.Instrument.value_or(MinInstrument);
  MeasureText = settings.MeasureText.value_or(std::string());
  consort_ = std::make_unique<TConsort>(Grid, MeasureText, *answers_);
  consort_->BeatMs = BeatMsFromTempoPosition(TempoPosition);
}

LoadedTablature::~LoadedTablature() = default;

}  // namespace sonavel::cli
