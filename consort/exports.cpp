#include "consort/exports.h"

#include <cmath>
#include <filesystem>

#include "consort/export_midi.h"

#include "files/atomic_file.h"
#include "consort/tuning_files.h"
#include "files/file_error.h"
#include "midi/smf_writer.h"
#include "notation/duration.h"
#include "notation/exact_pitch.h"
#include "score/musicxml.h"

namespace sonavel {
namespace {

// A model whose tempo was never set plays at the fastest: a beat of 10 ms.
std::int32_t BeatMsOf(const TConsort& consort) { return consort.BeatMs() > 0 ? consort.BeatMs() : 10; }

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
  writer.SetTuning(how.Tuning);
  if (!consort.ExportMidi(writer, how.Instrument)) return false;
  writer.SaveToFile();
  return true;
}

RenderSettings PlaybackRenderSettings(const TConsort& consort, int instrument, double glissStep) {
  RenderSettings settings;
  settings.BeatMs = BeatMsOf(consort);
  settings.Instrument = instrument;
  settings.Pythagorean = consort.Pythagorean();
  settings.Mute = consort.MutedVoices();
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

double ScaleReferenceHz(const TabGrid& source, bool pythagorean) {
  std::vector<std::vector<std::optional<ExactPitch>>> voices;
  for (int v = 1; v < source.RowCount(); ++v) {
    std::vector<std::string> texts;
    for (int c = 0; c < source.ColCount(); ++c) texts.push_back(source.Cell(c, v));
    voices.push_back(VoicePitches(texts, pythagorean));
  }
  const std::optional<ExactPitch> reference = ScaleReference(voices);
  return reference ? 440.0 * std::exp2(static_cast<double>(reference->Octaves())) : 0.0;
}

void WriteTablatureScale(const std::vector<ScaleDegree>& degrees, const std::string& tablatureName,
                         const std::string& path, double referenceHz, std::uint8_t device) {
  const std::string fileName = std::filesystem::path(path).filename().string();
  std::string text;
  switch (TuningFileKindOf(path)) {
    case TuningFileKind::KeyboardMapping:
      text = KbmText(fileName, tablatureName, degrees, referenceHz);
      break;
    case TuningFileKind::AnaMark:
      text = TunText(tablatureName, degrees, referenceHz);
      break;
    case TuningFileKind::BulkDump: {
      const std::vector<std::uint8_t> bytes = SyxBytes(tablatureName, degrees, referenceHz, device);
      text.assign(bytes.begin(), bytes.end());
      break;
    }
    case TuningFileKind::Scala:
    case TuningFileKind::Unknown:
      text = ScalaText(fileName, tablatureName, degrees);
      break;
  }
  if (const Outcome written = WriteWholeFile(path, text); !written.Ok()) throw FileError(written.Failure());
}

ScoreExport ScoreExportOf(const TConsort& consort, const std::string& measureLine, int instrument,
                          std::string title) {
  ScoreExport how;
  how.Title = std::move(title);
  const std::string_view firstLine = std::string_view(measureLine).substr(0, measureLine.find_first_of("\r\n"));
  if (firstLine.find('/') != std::string_view::npos) {
    const TimeSignature signature = Mesure(measureLine);
    // A signature of no beats or no beat length is no signature.
    if (signature.Numerator > 0 && signature.Denominator > 0) {
      how.Beats = signature.Numerator;
      how.BeatType = signature.Denominator;
    }
  }
  how.BeatMs = BeatMsOf(consort);
  how.Instrument = instrument;
  return how;
}

bool ExportTablatureToScore(TConsort& consort, const ScoreExport& how, const std::string& path) {
  consort.CheckSyntax(false);
  if (!consort.SyntaxOk() && consort.UserPrompts().Question(PromptKind::Confirmation, ExportFaultsQuestion,
                                                          Buttons::YesNo) != Answer::Yes) {
    return false;
  }
  const TabGrid& grid = consort.Grid();
  ScoreInput input;
  input.Title = how.Title;
  input.Beats = how.Beats;
  input.BeatType = how.BeatType;
  input.BeatMs = how.BeatMs;
  input.Instrument = how.Instrument;
  input.DiapasonHz = how.DiapasonHz;
  for (int c = 0; c < grid.ColCount(); ++c) input.Durations.push_back(ParseDuration(grid.Cell(c, 0)));
  for (int v = 1; v < grid.RowCount(); ++v) {
    std::vector<ScoreCell>& cells = input.Voices.emplace_back();
    for (int c = 0; c < grid.ColCount(); ++c) {
      const TCellule& parsed = *consort.CellAt(v, c);
      ScoreCell& cell = cells.emplace_back();
      cell.GlideStart = parsed.GlissStart;
      cell.GlideTarget = parsed.GlissTarget;
      if (parsed.IsSilence) continue;
      if (parsed.IsHold) {
        cell.What = ScoreCell::Kind::Hold;
        continue;
      }
      if (const auto note = ReadNote(grid.Cell(c, v), parsed.Octave, consort.Pythagorean())) {
        cell.What = ScoreCell::Kind::Note;
        cell.Note = *note;
      }
    }
  }
  const std::string text = MusicXmlText(input);
  if (const Outcome written = WriteWholeFile(path, text); !written.Ok()) throw FileError(written.Failure());
  return true;
}

}  // namespace sonavel
