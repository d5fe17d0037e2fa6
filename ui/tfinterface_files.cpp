// The File menu's commands: new, open, save and save as.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMdiSubWindow>

#include "consort/consort.h"
#include "consort/grid_tablature.h"
#include "tabfile/chaine_source.h"
#include "tabfile/html_writer.h"
#include "tabfile/tablature_file.h"
#include "ui/save_rules.h"
#include "ui/tdvxcol.h"
#include "ui/tfgrille.h"
#include "ui/tfinterface.h"

namespace sonavel {
namespace {

const QStringList OpenFilters = {QStringLiteral("fichiers Sonavel (*.snv)"),
                                 QStringLiteral("fichiers HTML et Sonavel (*.htm *.html *.snv)")};
const QStringList SaveFilters = {QStringLiteral("fichier Sonavel (*.snv)"), QStringLiteral("fichiers HTML (*.html)")};

// Restores the gauge and the cursor however the open command ends.
class ReadingState {
 public:
  explicit ReadingState(QWidget* gauge) : gauge_(gauge) {
    gauge_->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~ReadingState() {
    gauge_->hide();
    QApplication::restoreOverrideCursor();
  }

 private:
  QWidget* gauge_;
};

}  // namespace

void TFInterface::Nouveau1Click() {
  DVxCol->setWindowTitle(QStringLiteral("Nouvelle tablature"));
  // A tablature holds at most 16 voices: one MIDI channel each.
  DVxCol->NumEditVx->SetValeurMax(MaxVoices);
  if (DVxCol->exec() != QDialog::Accepted) return;
  const int cols = DVxCol->NumEditCols->Valeur();
  const int voices = std::min(DVxCol->NumEditVx->Valeur(), MaxVoices);

  TFGrille* window = CreateTablatureWindow();
  window->Consort->Modified = true;
  window->SetCaption(UntitledName);
  window->FileName = UntitledName;
  window->Grille->SetRowCount(voices + 1);
  window->Grille->SetColCount(cols);
  for (int row = 0; row < window->Grille->RowCount(); ++row) {
    for (int col = 0; col < window->Grille->ColCount(); ++col) window->Grille->SetCell(col, row, "");
  }
  window->Consort->EnsureCells();
  TrackBarTempoChange();
  window->UpdateVoiceList();
  window->Grille->show();
  window->Grille->SetCursor(0, 1);
  window->Grille->setFocus();
}

void TFInterface::Ouvrir1Click(bool fromMenu) {
  if (fromMenu) {
    const QFileInfo current(openFileName_);
    const auto choice = dialogs_.AskOpen({QStringLiteral("ouvrir un fichier HTML"),
                                          openFileName_.isEmpty() ? openFolder_ : current.absolutePath(),
                                          QString(), OpenFilters, 0});
    if (!choice) return;
    openFileName_ = choice->Path;
  }
  OpenFile(openFileName_);
}

void TFInterface::SetProgressWidth(int width) {
  if (width == Pavancement->width()) return;
  Pavancement->resize(std::max(width, 1), 2);
  jauge->repaint();
}

void TFInterface::OpenFile(const QString& path) {
  const std::string text = LoadTablatureText(std::filesystem::path(path.toStdString()));
  ReadingState reading(jauge);
  repaint();
  Pavancement->resize(1, 2);

  TChaineSource source(text);
  TablatureRead read = source.ReadTablature({jauge->width() - 2, [this](int width) { SetProgressWidth(width); }});

  TFGrille* window = CreateTablatureWindow();
  TConsort& consort = *window->Consort;
  // The tempo and the instrument apply before the signature question, and stay after a "&Non".
  if (read.Value.TempoPosition) {
    TrackBarTempo->setValue(*read.Value.TempoPosition);
    TrackBarTempoChange();
  }
  if (read.Value.Instrument) NumEditInstr->SetValeur(*read.Value.Instrument);
  const bool shown = AcceptSignature(read.SignatureFound, prompts_);
  if (shown) {
    window->SetMeasure(read.Value.MeasureText);
    // One model reset for the whole file, not one per cell.
    window->Grille->Model().BeginBulk();
    struct EndBulk {
      TFGrille* w;
      ~EndBulk() { w->Grille->Model().EndBulk(); }
    } endBulk{window};
    FillGrid(*window->Grille, std::move(read.Value.Rows));
  }
  if (shown) {
    window->UpdateVoiceList();
    window->Grille->show();
    window->Grille->SetCursor(0, window->Grille->RowCount() > 1 ? 1 : 0);
    window->Grille->setFocus();
  }
  TrackBarTempoChange();
  window->Instrument = NumEditInstr->Valeur();
  consort.Modified = false;
}

bool TFInterface::Enregistrer1Click(TFGrille* target) {
  TFGrille* window = target ? target : ActiveTablatureWindow();
  if (!window) return false;
  if (window->FileName != UntitledName && !window->NeverSaved) return SaveTablature(*window, false);
  return Enregistrersous1Click(window, false);
}

bool TFInterface::Enregistrersous1Click(TFGrille* target, bool fromItsMenu) {
  TFGrille* window = target ? target : ActiveTablatureWindow();
  if (!window || !window->Consort) return false;
  if (HasHtmlExtension(window->FileName) &&
      prompts_.Question(PromptKind::Warning, "Les données étrangères à la musique seront perdues. Continuer ?",
                        Buttons::YesNo) != Answer::Yes) {
    return false;
  }
  return SaveTablature(*window, true, fromItsMenu ? "Enregistrer sous" : "Enregistrer");
}

bool TFInterface::SaveTablature(TFGrille& window, bool saveAs, const char* title) {
  if (!window.Consort) return false;
  TConsort& consort = *window.Consort;
  if (!saveAs && !consort.Modified) return true;

  std::string path = window.Folder + window.FileName;
  if (saveAs || window.FileName == UntitledName) {
    const QString folder = window.Folder.empty() ? QDir::homePath() : QString::fromStdString(window.Folder);
    const auto choice = dialogs_.AskSave({QString::fromUtf8(title), folder,
                                          QString::fromStdString(window.FileName), SaveFilters, 0});
    if (!choice) return false;
    // The extension comes before the question about replacing a file, so that the question is
    // about the file that will be written.
    path = WithDefaultExtension(QDir::fromNativeSeparators(choice->Path).toStdString(), choice->Filter);
    if (QFileInfo::exists(QString::fromStdString(path)) &&
        prompts_.Question(PromptKind::Confirmation,
                          "Le fichier " + path + " existe déjà. Voulez-vous le remplacer ?",
                          Buttons::YesNo) != Answer::Yes) {
      return false;
    }
  }
  const std::string measure = window.MeasureLine();
  if (!measure.empty()) consort.Caption = measure;
  // The tablature's own tempo and instrument, whatever the shared controls show now.
  sonavel::SaveTablature(std::filesystem::path(path),
                         {GridRows(*window.Grille), consort.Caption, window.TempoPosition(), window.Instrument});
  window.FileName = NamePart(path);
  window.Folder = FolderPart(path);
  window.SetCaption("Sonavel - " + window.FileName);
  window.NeverSaved = false;
  consort.Modified = false;
  return true;
}

}  // namespace sonavel
