// The File menu's commands: new and open; save and save as go to the active tablature window.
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

void TFInterface::newTablature() {
  sizeDialog_->setWindowTitle(QStringLiteral("Nouvelle tablature"));
  // A tablature holds at most 16 voices: one MIDI channel each.
  sizeDialog_->voicesEdit->SetValeurMax(MaxVoices);
  if (sizeDialog_->exec() != QDialog::Accepted) return;
  const int cols = sizeDialog_->columnsEdit->Valeur();
  const int voices = std::min(sizeDialog_->voicesEdit->Valeur(), MaxVoices);

  TFGrille* window = CreateTablatureWindow();
  window->NameUntitled();
  window->Grid()->SetRowCount(voices + 1);
  window->Grid()->SetColCount(cols);
  for (int row = 0; row < window->Grid()->RowCount(); ++row) {
    for (int col = 0; col < window->Grid()->ColCount(); ++col) window->Grid()->SetCell(col, row, "");
  }
  window->Consort()->EnsureCells();
  tempoChanged();
  // Nothing typed yet: an untouched new tablature closes without a question.
  window->MarkSaved();
  window->ShowGrid();
}

void TFInterface::openTablature(bool fromMenu) {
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
  if (width == progressBar_->width()) return;
  progressBar_->resize(std::max(width, 1), 2);
  progressGauge_->repaint();
}

TablatureRead TFInterface::ReadWithProgress(const std::string& text) {
  repaint();
  progressBar_->resize(1, 2);
  TChaineSource source(text);
  return source.ReadTablature({progressGauge_->width() - 2, [this](int width) { SetProgressWidth(width); }});
}

void TFInterface::ShowTempoAndInstrument(std::optional<int> tempoPosition, std::optional<int> instrument) {
  if (tempoPosition) {
    tempoSlider_->setValue(*tempoPosition);
    tempoChanged();
  }
  if (instrument) instrumentEdit_->SetValeur(*instrument);
}

QMdiSubWindow* TFInterface::WindowOfFile(const QString& path) const {
  const QString wanted = QFileInfo(path).canonicalFilePath();
  if (wanted.isEmpty()) return nullptr;
  for (TFGrille* window : TablatureWindows()) {
    if (window->NeverSaved() || window->FileName() == UntitledName) continue;
    const QString file = QString::fromStdString(window->Folder() + window->FileName());
    if (QFileInfo(file).canonicalFilePath() == wanted) return qobject_cast<QMdiSubWindow*>(window->parentWidget());
  }
  return nullptr;
}

void TFInterface::OpenFile(const QString& path) {
  // One window per file: two would each save over the other's changes.
  if (QMdiSubWindow* open = WindowOfFile(path)) {
    if (open->isMinimized()) open->showNormal();
    mdiArea_->setActiveSubWindow(open);
    return;
  }
  const std::string text = LoadTablatureText(std::filesystem::path(path.toStdString()));
  // The gauge and the wait cursor stay until the tablature is shown.
  ReadingState reading(progressGauge_);
  TablatureRead read = ReadWithProgress(text);
  // A file that is not a tablature, refused, leaves nothing behind: no window, no tempo changed.
  if (!AcceptSignature(read.SignatureFound, prompts_)) return;
  TFGrille* window = CreateTablatureWindow();
  ShowTempoAndInstrument(read.Value.TempoPosition, read.Value.Instrument);
  window->SetMeasure(read.Value.MeasureText);
  window->ShowRows(std::move(read.Value.Rows));
  window->ShowGrid();
  tempoChanged();
  window->SetInstrument(instrumentEdit_->Valeur());
  window->MarkSaved();
}

bool TFInterface::save() {
  TFGrille* window = ActiveTablatureWindow();
  return window && window->save();
}

bool TFInterface::saveAs() {
  TFGrille* window = ActiveTablatureWindow();
  return window && window->saveAs();
}

}  // namespace sonavel
