#include "app/cli/loaded_tablature.h"

#include <ostream>

#include "midi/recording_backend.h"
#include "tabfile/chaine_source.h"
#include "tabfile/find_from.h"
#include "tabfile/tablature_file.h"
#include "tabfile/tempo.h"

namespace sonavel::cli {


LoadedTablature::LoadedTablature(const std::filesystem::path& path, std::ostream& err)
    : answers_(std::make_unique<StreamPrompts>(err)),
      ownMidi_(std::make_unique<TMidi>(std::make_unique<RecordingBackend>())) {
  ownMidi_->OpenDevice();
  Read(path, *ownMidi_, ownTimer_);
}

LoadedTablature::LoadedTablature(const std::filesystem::path& path, std::ostream& err, TMidi& midi,
                                 PlaybackTimer& timer)
    : answers_(std::make_unique<StreamPrompts>(err)) {
  Read(path, midi, timer);
}

void LoadedTablature::Read(const std::filesystem::path& path, TMidi& midi, PlaybackTimer& timer) {
  RecordedSettings settings;
  TChaineSource source(LoadTablatureText(path));
  // The desktop program opens such a file as one empty column; a script is better told.
  const std::string& text = source.TextSource();  // at most MaxTablatureBytes
  if (FindIn(text, "<Table", 0, static_cast<std::int32_t>(text.size())) < 0) {
    throw TabFileError("Aucune table dans le fichier " + path.string() + " : ce n'est pas une tablature");
  }
  source.ReadTablature(Grid, *answers_, settings);
  TempoPosition = settings.TempoPosition.value_or(InitialTempoPosition);
  Instrument = settings.Instrument.value_or(MinInstrument);
  MeasureText = settings.MeasureText.value_or(std::string());
  consort_ = std::make_unique<TConsort>(Grid, MeasureText, Instrument, timer, midi, *answers_);
  consort_->BeatMs = BeatMsFromTempoPosition(TempoPosition);
}

LoadedTablature::~LoadedTablature() = default;

}  // namespace sonavel::cli
