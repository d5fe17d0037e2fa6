#include "consort/exports.h"

#include <filesystem>

#include "files/atomic_file.h"
#include "files/file_error.h"
#include "midi/smf_writer.h"
#include "notation/exact_pitch.h"

namespace sonavel {
namespace {

// A model whose tempo was never set plays at the fastest: a beat of 10 ms.
std::int32_t BeatMsOf(const TConsort& consort) { return consort.BeatMs > 0 ? consort.BeatMs : 10; }

}  // namespace

MidiExport MidiExportOf(const TConsort& consort, const std::string& measureLine, int instrument) {
  MidiExport how;
  how.Signature = Mesure(measureLine);
  how.MicrosecondsPerQuarter = static_cast<std::uint32_t>(BeatMsOf(consort)) * 1000;
  how.Instrument = instrument;
  return how;
}

bool ExportTablatureToMidi(TConsort& consort, const MidiExport& how, const std::string& path) {
  TEnregistreurMidi writer(path, how.Signature.Numerator, how.Signature.Denominator,
                           ExactTempo{how.MicrosecondsPerQuarter});
  if (!consort.ExportMidi(writer, how.Instrument)) return false;
  writer.SaveToFile();
  return true;
}

RenderSettings PlaybackRenderSettings(const TConsort& consort, int instrument, double glissStep) {
  RenderSettings settings;
  settings.BeatMs = BeatMsOf(consort);
  settings.Instrument = instrument;
  settings.Pythagorean = consort.Pythagorean;
  settings.Mute = consort.Mute;
  settings.GlissStep = glissStep;
  return settings;
}

RenderEnd RenderTablatureToFile(const TabGrid& source, const RenderSettings& settings, OfflineFileSynth& synth,
                                const std::function<bool()>& keepGoing, const RenderProgress& progress,
                                std::int64_t* renderedUs) {
  if (!synth.Ok()) return RenderEnd::Failed;
  const auto going = [&keepGoing] { return !keepGoing || keepGoing(); };
  const bool rendered = RenderTablature(
      source, settings, synth, [&](double done) { return (!progress || progress(done)) && going(); }, renderedUs);
  if (rendered && synth.Finish(keepGoing)) return RenderEnd::Written;
  // Nothing of a stopped or failed rendering is kept.
  synth.Abandon();
  return going() ? RenderEnd::Failed : RenderEnd::Stopped;
}

std::vector<ScaleDegree> ScaleOf(const TabGrid& source, bool pythagorean) {
  std::vector<std::vector<std::optional<ExactPitch>>> voices;
  for (int v = 1; v < source.RowCount(); ++v) {
    std::vector<std::string> texts;
    for (int c = 0; c < source.ColCount(); ++c) texts.push_back(source.Cell(c, v));
    voices.push_back(VoicePitches(texts, pythagorean));
  }
  return TablatureScale(voices);
}

void WriteTablatureScale(const std::vector<ScaleDegree>& degrees, const std::string& tablatureName,
                         const std::string& path) {
  const std::string text = ScalaText(std::filesystem::path(path).filename().string(), tablatureName, degrees);
  if (const int error = WriteWholeFile(path, text)) throw FileError(CreateFailed(path, error));
}

}  // namespace sonavel
