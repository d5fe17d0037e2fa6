#include "app/cli/loaded_tablature.h"

#include <ostream>

#include "midi/recording_backend.h"
#include "tabfile/chaine_source.h"
#include "tabfile/tablature_file.h"
#include "tabfile/tempo.h"

namespace sonavel::cli {

// Answers every question Oui and writes it down on the error stream, so that a script sees it.
class LoadedTablature::Answers : public Prompts {
 public:
  explicit Answers(std::ostream& err) : err_(err) {}
  void Message(const std::string& text) override { err_ << text << '\n'; }
  Answer Question(PromptKind, const std::string& text, Buttons) override {
    err_ << text << " Oui\n";
    return Answer::Yes;
  }

 private:
  std::ostream& err_;
};

LoadedTablature::LoadedTablature(const std::filesystem::path& path, std::ostream& err)
    : answers_(std::make_unique<Answers>(err)),
      ownMidi_(std::make_unique<TMidi>(std::make_unique<RecordingBackend>())) {
  ownMidi_->OpenDevice();
  Read(path, *ownMidi_, ownTimer_);
}

LoadedTablature::LoadedTablature(const std::filesystem::path& path, std::ostream& err, TMidi& midi,
                                 PlaybackTimer& timer)
    : answers_(std::make_unique<Answers>(err)) {
  Read(path, midi, timer);
}

void LoadedTablature::Read(const std::filesystem::path& path, TMidi& midi, PlaybackTimer& timer) {
  RecordedSettings settings;
  TChaineSource source(LoadTablatureText(path));
  source.ReadTablature(Grid, *answers_, settings);
  TempoPosition = settings.TempoPosition.value_or(InitialTempoPosition);
  Instrument = settings.Instrument.value_or(MinInstrument);
  MeasureText = settings.MeasureText.value_or(std::string());
  consort_ = std::make_unique<TConsort>(Grid, MeasureText, Instrument, timer, midi, *answers_);
  consort_->BeatMs = BeatMsFromTempoPosition(TempoPosition);
}

LoadedTablature::~LoadedTablature() = default;

}  // namespace sonavel::cli
