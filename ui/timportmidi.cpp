#include "ui/timportmidi.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

#include "consort/midi_import.h"

namespace sonavel {

TDImportMIDI::TDImportMIDI(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Importation MIDI"));
  setProperty("helpContext", 1016);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  LBResolution = new QListWidget(this);
  LBResolution->setObjectName("LBResolution");
  LBResolution->setProperty("helpContext", 1016);
  for (const char* item : ResolutionItems) LBResolution->addItem(QString::fromUtf8(item));
  LBResolution->setCurrentRow(-1);
  LBResolution->setMinimumWidth(200);
  LBResolution->setFixedHeight(LBResolution->sizeHintForRow(0) * static_cast<int>(ResolutionItems.size()) +
                               2 * LBResolution->frameWidth());
  connect(LBResolution, &QListWidget::itemClicked, this, [this] { LBResolutionClick(); });
  // A double click chooses and closes.
  connect(LBResolution, &QListWidget::itemDoubleClicked, this, [this] {
    LBResolutionClick();
    accept();
  });

  auto* buttons = new QDialogButtonBox(this);
  OKBtn = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  CancelBtn = buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
  OKBtn->setObjectName("OKBtn");
  CancelBtn->setObjectName("CancelBtn");
  OKBtn->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(LBResolution);
  layout->addWidget(buttons);
  setFixedSize(sizeHint());
}

void TDImportMIDI::LBResolutionClick() {
  const QList<QListWidgetItem*> selected = LBResolution->selectedItems();
  ImportResolution = ResolutionOfItem(selected.isEmpty() ? -1 : LBResolution->row(selected.front()));
}

void TDImportMIDI::ShowResolutionUsed(std::int32_t used) {
  LBResolution->setCurrentRow(ItemOfResolution(used));
  ImportResolution = 1;
}

}  // namespace sonavel
