/*
 * Builds the modal dialog that asks for a number of columns and a number of voices: two bounded
 * number fields in a framed form, above OK and Annuler buttons. The dialog keeps no result of its
 * own; the values stay in the two public fields.
 */
#include "ui/tdvxcol.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace sonavel {

TDVxCol::TDVxCol(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Dialogue"));
  setProperty("helpContext", 1007);
  // Each field accepts 1 to max and starts at 1; the columns field allows up to 600, the voices
  // field up to 50.
  auto makeEdit = [this](int max) {
    auto* edit = new TNumEdit(this);
    edit->SetValeurMin(1);
    edit->SetValeurMax(max);
    edit->SetValeur(1);
    edit->setFixedWidth(48);
    edit->setCursor(Qt::PointingHandCursor);
    edit->setToolTip(QStringLiteral("souris bouton gauche, haut et bas."));
    edit->setStatusTip(edit->toolTip());
    edit->setProperty("helpContext", 1007);
    return edit;
  };
  columnsEdit = makeEdit(600);
  columnsEdit->setObjectName("NumEditCols");
  voicesEdit = makeEdit(50);
  voicesEdit->setObjectName("NumEditVx");

  auto* frame = new QFrame(this);
  frame->setFrameShape(QFrame::StyledPanel);
  auto* form = new QFormLayout(frame);
  auto* colsLabel = new QLabel(QStringLiteral("&Colonnes"), frame);
  // The buddy makes the mnemonic of "&Colonnes" (Alt+C) move the focus to the columns field; the
  // voices label does the same for its field.
  colsLabel->setBuddy(columnsEdit);
  auto* voicesLabel = new QLabel(QStringLiteral("&Voix"), frame);
  voicesLabel->setBuddy(voicesEdit);
  form->addRow(colsLabel, columnsEdit);
  form->addRow(voicesLabel, voicesEdit);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  QPushButton* cancel = buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
  ok->setObjectName("OKBtn");
  cancel->setObjectName("CancelBtn");
  // OK is the default button, so Enter in a field accepts the dialog.
  ok->setDefault(true);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame);
  layout->addWidget(buttons);
  resize(313, 154);
}

void TDVxCol::showEvent(QShowEvent* event) {
  // The base call runs first, so the dialog is shown before the focus moves; selecting all lets a
  // typed number replace the old one.
  QDialog::showEvent(event);
  columnsEdit->setFocus(Qt::OtherFocusReason);
  columnsEdit->selectAll();
}

}  // namespace sonavel
