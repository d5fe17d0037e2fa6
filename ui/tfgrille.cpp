#include "ui/tfgrille.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

#include "midi/tmidi.h"
#include "ui/save_rules.h"
#include "ui/tfinterface.h"

namespace sonavel {

TFGrille::TFGrille(TFInterface& main, QWidget* parent) : QWidget(parent), main_(main) {
  setAttribute(Qt::WA_DeleteOnClose, false);

  LCaption = new QLineEdit(QStringLiteral("<mesure>"), this);
  LCaption->setObjectName("LCaption");
  LCaption->setAlignment(Qt::AlignCenter);
  LCaption->setMaxLength(80);
  LCaption->setFrame(false);
  LCaption->setFixedHeight(22);
  LCaption->setBackgroundRole(QPalette::Midlight);
  LCaption->setAutoFillBackground(true);
  LCaption->setToolTip(QStringLiteral("mesure (n/d)"));
  LCaption->setStatusTip(LCaption->toolTip());
  LCaption->setProperty("helpContext", 1005);

  Grille = new TGridSonavel(this);
  Grille->setObjectName("Grille");
  Grille->setProperty("helpContext", 1007);
  Grille->hide();

  Panel1 = new QWidget(this);
  Panel1->setFixedWidth(46);
  Label3 = new QLabel(QStringLiteral("1 tacet"), Panel1);
  Label3->setObjectName("Label3");
  Label3->setAlignment(Qt::AlignCenter);
  Label3->setWordWrap(true);
  Label3->setFixedHeight(Grille->DefaultRowHeight() + Grille->frameWidth());
  QFont small = Label3->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  Label3->setFont(small);
  ChequeMuti = new QListWidget(Panel1);
  ChequeMuti->setObjectName("ChequeMuti");
  ChequeMuti->setFrameShape(QFrame::NoFrame);
  ChequeMuti->setFocusPolicy(Qt::NoFocus);
  ChequeMuti->setBackgroundRole(QPalette::Window);
  ChequeMuti->viewport()->setBackgroundRole(QPalette::Window);
  ChequeMuti->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ChequeMuti->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ChequeMuti->setToolTip(QStringLiteral("Voix muettes"));
  ChequeMuti->setStatusTip(ChequeMuti->toolTip());
  ChequeMuti->setProperty("helpContext", 1000);
  auto* panelLayout = new QVBoxLayout(Panel1);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  panelLayout->setSpacing(0);
  panelLayout->addWidget(Label3);
  panelLayout->addWidget(ChequeMuti, 1);

  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  body->addWidget(Panel1);
  body->addWidget(Grille, 1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(LCaption);
  layout->addLayout(body, 1);

  // FormCreate: named after the open dialog's file.
  const std::string path = main_.OpenDialogFileName().toStdString();
  Folder = FolderPart(path);
  FileName = NamePart(path);
  SetCaption("Sonavel - " + FileName);

  connect(Grille, &TGridSonavel::KeyDown, this, &TFGrille::GrilleKeyDown);
  connect(Grille, &TGridSonavel::CurrentCellChanged, this, &TFGrille::GrilleClick);
  connect(ChequeMuti, &QListWidget::itemChanged, this, [this] { ChequeMutiClick(); });
  // A changed measure is a change of the tablature.
  connect(LCaption, &QLineEdit::textEdited, this, [this] {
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
  const std::string text = LCaption->text().toStdString();
  return text.substr(0, text.find_first_of("\r\n"));
}

void TFGrille::SetMeasure(const std::string& text) {
  LCaption->setText(QString::fromStdString(text.substr(0, text.find_first_of("\r\n"))));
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
    main_.BoutonPi->setChecked(false);
    Consort->Rewind();
    return;
  }
  main_.RestoreTablatureSettings(*this);
}

void TFGrille::UpdateVoiceList() {
  const int voices = Grille->RowCount() - 1;
  const QSignalBlocker block(ChequeMuti);
  for (int i = ChequeMuti->count(); i < voices; ++i) {
    auto* item = new QListWidgetItem(QString::number(i + 1), ChequeMuti);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    item->setSizeHint(QSize(Panel1->width(), Grille->DefaultRowHeight()));
  }
  while (ChequeMuti->count() > voices) delete ChequeMuti->takeItem(ChequeMuti->count() - 1);
  ChequeMuti->clearSelection();
  ChequeMuti->setCurrentRow(-1);

  // Tall enough to show every voice, within the frame.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
    const int grid = Grille->DefaultRowHeight() * Grille->RowCount() + 2 * Grille->frameWidth() +
                     Grille->horizontalScrollBar()->sizeHint().height();
    const int chrome = sub->height() - height();
    int wanted = LCaption->height() + grid + chrome;
    if (sub->mdiArea()) wanted = std::min(wanted, sub->mdiArea()->viewport()->height());
    sub->resize(sub->width(), std::max(wanted, sub->minimumSizeHint().height()));
  }
}

bool TFGrille::FormCloseQuery() {
  if (!Consort || !Consort->Modified) return true;
  const Answer answer = main_.UserPrompts().Question(
      PromptKind::Warning, "Enregistrer la tablature " + FileName + " avant de quitter ?", Buttons::YesNoCancel);
  switch (answer) {
    case Answer::Yes:
      // Closes only once the tablature is safe: a cancelled or failed save keeps the window.
      main_.RunCommand([this] { main_.Enregistrer1Click(this); });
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

void TFGrille::ShowColumn(int col) { Label3->setText(QString::number(col + 1) + QStringLiteral(" tacet")); }

void TFGrille::GrilleClick() {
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

void TFGrille::ChequeMutiClick() {
  if (!Consort) return;
  for (int voice = 1; voice < Grille->RowCount() && voice <= MaxVoices; ++voice) {
    QListWidgetItem* item = ChequeMuti->item(voice - 1);
    const bool muted = item && item->checkState() == Qt::Checked;
    Consort->Mute[voice] = muted;
    if (muted) Consort->Midi().AllNotesOff(voice);
  }
  ChequeMuti->clearSelection();
  UpdateVoiceList();
}

}  // namespace sonavel
