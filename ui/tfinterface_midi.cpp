// The MIDI menu: export of the active tablature as a Standard MIDI File, import of a MIDI file into
// a new tablature window.
#include <QDir>
#include <QFileInfo>

#include "consort/consort.h"
#include "consort/grid_tablature.h"
#include "consort/midi_import.h"
#include "midi/smf_writer.h"
#include "midi/time_signature.h"
#include "ui/save_rules.h"
#include "ui/tfgrille.h"
#include "ui/tfinterface.h"
#include "ui/timportmidi.h"

namespace sonavel {
namespace {

// The file name with its extension (from its last ".") replaced, or added when it has none.
std::string WithExtension(const std::string& name, const char* extension) {
  const auto dot = name.rfind('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + extension;
}

}  // namespace

void TFInterface::Mesure(std::uint8_t& numerator, std::uint8_t& denominator) const {
  numerator = 2;
  denominator = 2;
  const TFGrille* window = ActiveTablatureWindow();
  if (!window) return;
  const TimeSignature signature = sonavel::Mesure(window->MeasureLine());
  numerator = signature.Numerator;
  denominator = signature.Denominator;
}

void TFInterface::Enregistrer2Click() {
  TFGrille* window = EditTarget();
  if (!window) return;
  TConsort& consort = *window->Consort;

  const auto choice = dialogs_.AskSave({QString(), QString::fromStdString(window->Folder),
                                        QString::fromStdString(WithExtension(window->FileName, ".mid")),
                                        {QStringLiteral("Fichiers MIDI (*.mid)")}, 0});
  if (!choice) return;
  std::string path = QDir::fromNativeSeparators(choice->Path).toStdString();
  // The dialog's default extension.
  if (NamePart(path).find('.') == std::string::npos) path += ".mid";
  if (QFileInfo::exists(QString::fromStdString(path)) &&
      prompts_.Question(PromptKind::Confirmation, "Le fichier " + path + " existe déjà. Voulez-vous le remplacer ?",
                        Buttons::YesNo) != Answer::Yes) {
    return;
  }

  std::uint8_t numerator = 2;
  std::uint8_t denominator = 2;
  Mesure(numerator, denominator);
  // The tablature's own tempo and instrument, whatever the shared controls show now.
  const std::int32_t beatMs = consort.BeatMs > 0 ? consort.BeatMs : 10;
  const auto tempo = static_cast<std::uint32_t>(60000 / beatMs);
  TEnregistreurMidi writer(path, numerator, denominator, tempo);
  if (!consort.ExportMidi(writer, window->Instrument)) return;
  writer.SaveToFile();
  prompts_.Message(path + " enregistré");
}

void TFInterface::Ouvrir2Click() {
  if (!ImportEnabled) {
    ShowHelp(1016);
    return;
  }
  if (DImportMIDI->exec() != QDialog::Accepted) return;
  const QString folder = midiFolder_.isEmpty() ? QFileInfo(openFileName_).absolutePath() : midiFolder_;
  const auto choice = dialogs_.AskOpen(
      {QString(), openFileName_.isEmpty() && midiFolder_.isEmpty() ? QDir::homePath() : folder, QString(),
       {QStringLiteral("Fichiers MIDI (*.mid)")}, 0});
  if (!choice) return;
  const std::string path = QDir::fromNativeSeparators(choice->Path).toStdString();
  midiFolder_ = QString::fromStdString(FolderPart(path));

  TFGrille* window = CreateTablatureWindow();
  window->Consort->Modified = true;
  DImportMIDI->LBResolutionClick();
  ImportedMidi imported;
  try {
    imported = ImportMidiFile(path, DImportMIDI->ImportResolution);
  } catch (const std::exception& error) {
    // Nothing was imported: the window made for it goes, once the user has read why.
    prompts_.Message(error.what());
    window->CloseAnswered();
    MAJMenu();
    return;
  }
  {
    window->Grille->Model().BeginBulk();
    struct EndBulk {
      TFGrille* w;
      ~EndBulk() { w->Grille->Model().EndBulk(); }
    } endBulk{window};
    FillGrid(*window->Grille, std::move(imported.Value.Rows));
  }
  DImportMIDI->ShowResolutionUsed(imported.Resolution);

  const std::string name = WithExtension(NamePart(path), ".snv");
  window->SetCaption(name);
  window->FileName = name;
  // Not saved yet: its first save asks where, proposing this name.
  window->NeverSaved = true;
  TrackBarTempo->setValue(imported.Value.TempoPosition.value_or(ImportTempoPosition));
  TrackBarTempoChange();
  window->Instrument = NumEditInstr->Valeur();
  window->Consort->EnsureCells();
  window->UpdateVoiceList();
  window->Grille->show();
  window->Grille->SetCursor(0, window->Grille->RowCount() > 1 ? 1 : 0);
  window->Grille->setFocus();
}

}  // namespace sonavel
