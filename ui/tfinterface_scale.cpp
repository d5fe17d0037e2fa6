// The MIDI menu's scale command: the exact pitches that the active tablature sounds, written as a
// Scala file for tuning software and synthesizers.
#include <QDir>
#include <QFileInfo>

#include "consort/consort.h"
#include "consort/scala_file.h"
#include "files/atomic_file.h"
#include "files/file_error.h"
#include "ui/save_rules.h"
#include "ui/tfgrille.h"
#include "ui/tfinterface.h"

namespace sonavel {
namespace {

// The name without its extension (from its last ".").
std::string WithoutExtension(const std::string& name) {
  // The leading-dot case keeps the name whole: "air.snv" gives "air", but ".snv" stays ".snv", as
  // does "air" with no dot.
  const auto dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

// Reads the cell texts of each voice as exact pitches, builds their scale, asks where to save it
// and writes it as a Scala file.
void TFInterface::saveScale() {
  TFGrille* window = EditTarget();
  if (!window) return;
  // Commits the cell being typed, so that its text counts in the scale.
  CommitCellEditor(*window->Grille);
  const TabGrid& grid = *window->Grille;
  std::vector<std::vector<std::optional<ExactPitch>>> voices;
  // Starts at row 1, since row 0 holds the durations and not notes.
  for (int v = 1; v < grid.RowCount(); ++v) {
    std::vector<std::string> texts;
    for (int c = 0; c < grid.ColCount(); ++c) texts.push_back(grid.Cell(c, v));
    voices.push_back(VoicePitches(texts, window->Consort->Pythagorean));
  }
  std::vector<ScaleDegree> degrees;
  try {
    degrees = TablatureScale(voices);
  } catch (const EmptyScaleError& error) {
    prompts_.Message(error.what());
    return;
  }

  const std::string name = WithoutExtension(window->FileName);
  const auto choice = dialogs_.AskSave({QString(), QString::fromStdString(window->Folder),
                                        QString::fromStdString(name + ".scl"),
                                        {QStringLiteral("Gammes Scala (*.scl)")}, 0});
  if (!choice) return;
  std::string path = QDir::fromNativeSeparators(choice->Path).toStdString();
  // The dialog's default extension.
  if (NamePart(path).find('.') == std::string::npos) path += ".scl";
  if (QFileInfo::exists(QString::fromStdString(path)) &&
      prompts_.Question(PromptKind::Confirmation, "Le fichier " + path + " existe déjà. Voulez-vous le remplacer ?",
                        Buttons::YesNo) != Answer::Yes) {
    return;
  }
  // If the write fails, the message says the file could not be created, and no success notice
  // follows.
  if (!WriteFileAtomically(path, ScalaText(NamePart(path), name, degrees))) {
    prompts_.Message(CreateFailedMessage(path));
    return;
  }
  prompts_.Message(path + " enregistré");
}

}  // namespace sonavel
