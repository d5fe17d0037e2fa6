#include "ui/tfgrille.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

#include "midi/tmidi.h"
#include "ui/clipboard_commands.h"
#include "ui/column_widths.h"
#include "ui/mute_list_link.h"
#include "ui/pitch_readout.h"
#include "ui/window_placement.h"
#include "ui/save_rules.h"
#include "ui/tfinterface.h"

namespace sonavel {

TFGrille::TFGrille(TFInterface& main, QWidget* parent) : QWidget(parent), main_(main) {
  setAttribute(Qt::WA_DeleteOnClose, false);

  measureEdit = new QLineEdit(QStringLiteral("<mesure>"), this);
  measureEdit->setObjectName("LCaption");
  measureEdit->setAlignment(Qt::AlignCenter);
  measureEdit->setMaxLength(80);
  measureEdit->setFrame(false);
  measureEdit->setFixedHeight(22);
  measureEdit->setBackgroundRole(QPalette::Midlight);
  measureEdit->setAutoFillBackground(true);
  measureEdit->setToolTip(QStringLiteral("mesure (n/d)"));
  measureEdit->setStatusTip(measureEdit->toolTip());
  measureEdit->setProperty("helpContext", 1005);

  Grille = new TGridSonavel(this);
  Grille->setObjectName("Grille");
  Grille->setProperty("helpContext", 1007);
  Grille->hide();

  mutePanel = new QWidget(this);
  mutePanel->setObjectName("Panel1");
  mutePanel->setFixedWidth(46);
  tacetLabel = new QLabel(QStringLiteral("1 tacet"), mutePanel);
  tacetLabel->setObjectName("Label3");
  tacetLabel->setAlignment(Qt::AlignCenter);
  tacetLabel->setWordWrap(true);
  tacetLabel->setFixedHeight(Grille->DefaultRowHeight() + Grille->frameWidth());
  QFont small = tacetLabel->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  tacetLabel->setFont(small);
  muteList = new QListWidget(mutePanel);
  muteList->setObjectName("ChequeMuti");
  muteList->setFrameShape(QFrame::NoFrame);
  muteList->setFocusPolicy(Qt::NoFocus);
  muteList->setBackgroundRole(QPalette::Window);
  muteList->viewport()->setBackgroundRole(QPalette::Window);
  muteList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  muteList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  muteList->setToolTip(QStringLiteral("Voix muettes"));
  muteList->setStatusTip(muteList->toolTip());
  muteList->setProperty("helpContext", 1000);
  auto* panelLayout = new QVBoxLayout(mutePanel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->setSpacing(0);
  panelLayout->addWidget(tacetLabel);
  panelLayout->addWidget(muteList, 1);
  auto* muteListGap = new QWidget(mutePanel);
  panelLayout->addWidget(muteListGap);
  LinkMuteListToRows(*muteList, *Grille, *muteListGap);

  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  body->addWidget(mutePanel);
  body->addWidget(Grille, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(measureEdit);
  layout->addLayout(body, 1);

  // FormCreate: named after the open dialog's file.
  const std::string path = main_.OpenDialogFileName().toStdString();
  Folder = FolderPart(path);
  FileName = NamePart(path);
  SetCaption("Sonavel - " + FileName);

  inspector = new CellInspector(*Grille);
  clipboard = new ClipboardCommands(*this, main_);
  new ColumnWidths(*Grille, Grille->horizontalHeader()->defaultSectionSize());

  connect(Grille, &TGridSonavel::KeyDown, this, &TFGrille::GrilleKeyDown);
  connect(Grille, &TGridSonavel::CurrentCellChanged, this, &TFGrille::currentCellChanged);
  connect(muteList, &QListWidget::itemChanged, this, [this] { muteListChanged(); });
  // A changed measure is a change of the tablature.
  connect(measureEdit, &QLineEdit::textEdited, this, [this] {
    if (Consort) Consort->Modified = true;
  });
}

TFGrille::~TFGrille() {
  // The model's cells live in the grid: release them while the grid exists.
  Consort.reset();
}

void TFGrille::SetCaption(const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); }
std::string TFGrille::Caption() const { return windowTitle().toStdString(); }

std::string TFGrille::MeasureLine() const {
  const std::string text = measureEdit->text().toStdString();
  return text.substr(0, text.find_first_of("\r\n"));
}

void TFGrille::SetMeasure(const std::string& text) {
  measureEdit->setText(QString::fromStdString(text.substr(0, text.find_first_of("\r\n"))));
}

int TFGrille::TempoPosition() const {
  if (!Consort) return 120;
  return TFInterface::TempoMax + 1 - static_cast<int>(std::lround(Consort->BeatMs / 10.0));
}

void TFGrille::FormActivate() {
  if (!Consort) {
    Instrument = main_.NumEditInstr->Valeur();
    Consort = std::make_unique<TConsort>(*Grille, MeasureLine(), Instrument & 0xff, main_.Timer1, main_.Midi(),
                                         main_.UserPrompts(), main_.GlissStep());
    Consort->SetHost(&main_);
    inspector->Attach(*Consort);
    main_.BoutonPi->setChecked(false);
    Consort->Rewind();
    return;
  }
  main_.RestoreTablatureSettings(*this);
}

void TFGrille::UpdateVoiceList() {
  const int voices = Grille->RowCount() - 1;
  const QSignalBlocker block(muteList);
  for (int i = muteList->count(); i < voices; ++i) {
    auto* item = new QListWidgetItem(QString::number(i + 1), muteList);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    item->setSizeHint(QSize(mutePanel->width(), Grille->DefaultRowHeight()));
  }
  while (muteList->count() > voices) delete muteList->takeItem(muteList->count() - 1);
  muteList->clearSelection();
  muteList->setCurrentRow(-1);

  // Tall enough to show every voice, within the frame.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
    const int grid = Grille->DefaultRowHeight() * Grille->RowCount() + 2 * Grille->frameWidth() +
                     Grille->horizontalScrollBar()->sizeHint().height();
    const int chrome = sub->height() - height();
    int wanted = measureEdit->height() + grid + chrome;
    if (sub->mdiArea()) wanted = std::min(wanted, sub->mdiArea()->viewport()->height());
    sub->resize(sub->width(), std::max(wanted, sub->minimumSizeHint().height()));
    KeepInside(*sub);
  }
}

bool TFGrille::FormCloseQuery() {
  if (!Consort || !Consort->Modified) return true;
  const Answer answer = main_.UserPrompts().Question(
      PromptKind::Warning, "Enregistrer la tablature " + FileName + " avant de quitter ?", Buttons::YesNoCancel);
  switch (answer) {
    case Answer::Yes:
      // Closes only once the tablature is safe: a cancelled or failed save keeps the window.
      main_.RunCommand([this] { main_.save(this); });
      return !Consort->Modified;
    case Answer::No:
      return true;
    default:
      return false;
  }
}

void TFGrille::CloseAnswered() {
  answered_ = true;
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) sub->close();
  else close();
}

void TFGrille::closeEvent(QCloseEvent* event) {
  if (closed_) return;
  if (!answered_ && !FormCloseQuery()) {
    event->ignore();
    return;
  }
  answered_ = false;
  FormClose();
  event->accept();
}

void TFGrille::FormClose() {
  if (Consort) Consort->Stop();
  closed_ = true;
}

void TFGrille::ShowColumn(int col) { tacetLabel->setText(QString::number(col + 1) + QStringLiteral(" tacet")); }

void TFGrille::currentCellChanged() {
  ShowColumn(Grille->Col());
  if (Consort) Consort->CurrentColumn = Grille->Col();
}

void TFGrille::GrilleKeyDown() {
  if (!Consort) return;
  Consort->Stop();
  Consort->Modified = true;
  Consort->MarkUnchecked(true);
  Consort->CurrentColumn = Grille->Col();
  ShowColumn(Grille->Col());
}

void TFGrille::muteListChanged() {
  if (!Consort) return;
  for (int voice = 1; voice < Grille->RowCount() && voice <= MaxVoices; ++voice) {
    QListWidgetItem* item = muteList->item(voice - 1);
    const bool muted = item && item->checkState() == Qt::Checked;
    Consort->Mute[voice] = muted;
    if (muted) Consort->Midi().AllNotesOff(voice);
  }
  muteList->clearSelection();
  UpdateVoiceList();
}

}  // namespace sonavel
