// The MIDI menu: the exports of the active tablature (a Standard MIDI File, an audio rendering, its
// scale), which its window makes, and the import of a MIDI file into a new tablature window.
#include <QDir>
#include <QFileInfo>
#include <QStatusBar>

#include "consort/consort.h"
#include "consort/just_tablature.h"
#include "consort/midi_import.h"
#include "midi/devices/fluidsynth/fluid_renderer.h"
#include "ui/export_target.h"
#include "ui/save_rules.h"
#include "ui/tfgrille.h"
#include "ui/tfinterface.h"
#include "ui/timportmidi.h"

namespace sonavel {

void TFInterface::Mesure(std::uint8_t& numerator, std::uint8_t& denominator) const {
  numerator = 2;
  denominator = 2;
  if (const TFGrille* window = ActiveTablatureWindow()) window->TimeSignatureOf(numerator, denominator);
}

void TFInterface::exportMidi() {
  if (TFGrille* window = EditTarget()) window->exportMidi();
}

void TFInterface::renderAudio() {
  if (TFGrille* window = EditTarget()) window->renderAudio();
}

std::unique_ptr<OfflineFileSynth> TFInterface::MakeRenderer(const std::string& path) {
  if (rendererMaker_) return rendererMaker_(path);
  FluidWavRenderer::Options options;
  options.Calibration = settings_.Calibration;
  options.CalibrationAllowed = environment_.CalibrationAllowed;
  options.CacheFolder = environment_.CacheFolder();
  options.SoundFont = ChosenSoundFont({}, environment_.SoundFont, settings_.SoundFont);
  return std::make_unique<FluidWavRenderer>(path, options);
}

void TFInterface::saveScale() {
  if (TFGrille* window = EditTarget()) window->saveScale();
}

void TFInterface::exportScore() {
  if (TFGrille* window = EditTarget()) window->exportScore();
}

std::optional<std::string> TFInterface::AskMidiFile() {
  const QString folder = midiFolder_.isEmpty() ? QFileInfo(openFileName_).absolutePath() : midiFolder_;
  const auto choice = dialogs_.AskOpen(
      {QString(), openFileName_.isEmpty() && midiFolder_.isEmpty() ? QDir::homePath() : folder, QString(),
       {QStringLiteral("Fichiers MIDI (*.mid)")}, 0});
  if (!choice) return std::nullopt;
  const std::string path = QDir::fromNativeSeparators(choice->Path).toStdString();
  midiFolder_ = QString::fromStdString(FolderPart(path));
  return path;
}

void TFInterface::importMidi() {
  if (!importEnabled_) {
    ShowHelpTopic(1016);
    return;
  }
  if (importMidiDialog_->exec() != QDialog::Accepted) return;
  const std::optional<std::string> path = AskMidiFile();
  if (!path) return;

  TFGrille* window = CreateTablatureWindow();
  window->SetChangedBesideHistory(true);
  importMidiDialog_->resolutionChosen();
  ImportedMidi imported;
  try {
    imported = ImportMidiFile(*path, importMidiDialog_->ImportResolution,
                              importMidiDialog_->bendsCheck->isChecked() ? BendReading::Read : BendReading::Ignore);
  } catch (const std::exception& error) {
    // Nothing was imported: the window made for it goes, once the user has read why.
    prompts_.Message(error.what());
    window->closeWithoutAsking();
    updateMenus();
    return;
  }
  window->ShowRows(std::move(imported.Value.Rows));
  importMidiDialog_->ShowResolutionUsed(imported.Resolution);
  ShowImported(*window, *path, imported.Value.TempoPosition, imported.Value.MeasureText);
  // The tuning is the first step of the new window's history: undone, the file's spelling is back.
  if (importMidiDialog_->justCheck->isChecked()) {
    if (imported.BendsSpelled) {
      statusBar()->showMessage(QString::fromStdString(Text(Message{MessageId::JustLeftAsSpelled, {}})));
    } else {
      TuneJustAsOneStep(*window, 0, -1);
    }
  }
  for (const std::string& notice : ImportNotices(imported)) prompts_.Message(notice);
}

void TFInterface::ShowImported(TFGrille& window, const std::string& path, std::optional<int> tempoPosition,
                               const std::string& measureLine) {
  const std::string name = WithExtension(NamePart(path), ".snv");
  // Not saved yet: its first save asks where, proposing this name.
  window.NameImported(name);
  window.SetMeasure(measureLine);
  tempoSlider_->setValue(tempoPosition.value_or(TempoPositionOf(DefaultFileTempo)));
  tempoChanged();
  window.SetInstrument(instrumentEdit_->Valeur());
  window.Consort()->EnsureCells();
  window.ShowGrid();
}

}  // namespace sonavel
