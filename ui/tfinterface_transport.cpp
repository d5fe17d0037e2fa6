// The transport bar: its controls and their handlers.
#include <QApplication>
#include <QHBoxLayout>
#include <QStyle>

#include "consort/consort.h"
#include "midi/instrument_names.h"
#include "ui/tempo_bar.h"
#include "ui/tfgrille.h"
#include "ui/tfinterface.h"

namespace sonavel {
namespace {

QToolButton* TransportButton(QWidget* parent, const char* name, const char* hint, bool flat) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setCheckable(true);
  button->setAutoRaise(flat);
  button->setFixedSize(26, 26);
  button->setIconSize(QSize(16, 16));
  button->setStatusTip(QString::fromUtf8(hint));
  button->setProperty("helpContext", 1008);
  return button;
}

// Runs the syntax check unless the cells are known to be up to date.
void CheckIfNeeded(TConsort& consort) {
  if (!consort.SyntaxOk || !consort.LastCellOk) consort.CheckSyntax(false);
}

}  // namespace

void TFInterface::CreateTransportBar() {
  PCommande = new QWidget(this);
  PCommande->setObjectName("PCommande");
  auto* layout = new QHBoxLayout(PCommande);
  layout->setContentsMargins(8, 2, 8, 2);
  layout->setSpacing(2);

  SpeedButtonInvisible = TransportButton(PCommande, "SpeedButtonInvisible", "", false);
  SpeedButtonInvisible->hide();
  SpeedButtonJoue = TransportButton(PCommande, "SpeedButtonJoue", "Lecture", true);
  SpeedButtonJoue->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  SpeedButtonStop = TransportButton(PCommande, "SpeedButtonStop", "arrêt", true);
  SpeedButtonStop->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
  SpeedButtonStop->setToolTip(QStringLiteral("arrêt"));
  SpeedButtonDebut = TransportButton(PCommande, "SpeedButtonDebut", "retour", true);
  SpeedButtonDebut->setIcon(style()->standardIcon(QStyle::SP_MediaSkipBackward));
  SpeedButtonDebut->setToolTip(QStringLiteral("retour"));
  SpeedButtonPrec = TransportButton(PCommande, "SpeedButtonPrec", "colonne précédente", false);
  SpeedButtonPrec->setText(QStringLiteral("<1"));
  SpeedButtonPrec->setToolTip(QStringLiteral("colonne précédente"));
  SpeedButtonSuiv = TransportButton(PCommande, "SpeedButtonSuiv", "colonne suivante", false);
  SpeedButtonSuiv->setText(QStringLiteral("1>"));
  SpeedButtonSuiv->setToolTip(QStringLiteral("colonne suivante"));

  transportGroup_ = new QButtonGroup(this);
  transportGroup_->setExclusive(true);
  for (QToolButton* button : {SpeedButtonInvisible, SpeedButtonJoue, SpeedButtonStop, SpeedButtonDebut,
                              SpeedButtonPrec, SpeedButtonSuiv}) {
    transportGroup_->addButton(button);
  }
  SpeedButtonInvisible->setChecked(true);

  BoutonPi = TransportButton(PCommande, "BoutonPi", "lecture en pythagoricien, sans les corrections syntoniques",
                             true);
  BoutonPi->setText(QStringLiteral("π"));
  QFont piFont = BoutonPi->font();
  piFont.setPointSizeF(piFont.pointSizeF() * 1.3);
  piFont.setBold(true);
  BoutonPi->setFont(piFont);
  BoutonPi->setToolTip(BoutonPi->statusTip());

  auto* glissLabel = new QLabel(QStringLiteral("vitesse\n&glissando"), PCommande);
  glissLabel->setObjectName("LGlissando");
  glissLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  NumEditGliss = new TNumEdit(PCommande);
  NumEditGliss->setObjectName("NumEditGliss");
  NumEditGliss->SetValeurMin(0);
  NumEditGliss->SetValeurMax(50);
  NumEditGliss->SetValeur(7);
  NumEditGliss->setFixedWidth(34);
  NumEditGliss->setProperty("helpContext", 1008);
  glissLabel->setBuddy(NumEditGliss);

  auto* instrLabel = new QLabel(QStringLiteral("&instrument"), PCommande);
  instrLabel->setObjectName("Label2");
  NumEditInstr = new TNumEdit(PCommande);
  NumEditInstr->setObjectName("NumEditInstr");
  NumEditInstr->SetValeurMin(0);
  NumEditInstr->SetValeurMax(128);
  NumEditInstr->SetValeur(2);
  NumEditInstr->setFixedWidth(38);
  NumEditInstr->setProperty("helpContext", 1008);
  instrLabel->setBuddy(NumEditInstr);
  // What the number plays, in words: 20 is the church organ.
  instrumentName_ = new QLabel(PCommande);
  instrumentName_->setObjectName("LInstrument");
  // Room for the longer names, but on a small screen the name gives way before the controls do.
  instrumentName_->setContentsMargins(4, 0, 0, 0);
  instrumentName_->setMaximumWidth(instrumentName_->fontMetrics().horizontalAdvance(
      QStringLiteral("Guitare électrique étouffée")) + 8);
  instrumentName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  tempoBar_ = new TempoBar(PCommande);
  TrackBarTempo = tempoBar_->Slider;
  Label1 = tempoBar_->Label1;

  layout->addWidget(SpeedButtonInvisible);
  layout->addWidget(SpeedButtonJoue);
  layout->addWidget(SpeedButtonStop);
  layout->addWidget(SpeedButtonDebut);
  layout->addSpacing(4);
  layout->addWidget(SpeedButtonPrec);
  layout->addWidget(SpeedButtonSuiv);
  layout->addSpacing(10);
  layout->addWidget(BoutonPi);
  layout->addSpacing(12);
  layout->addWidget(glissLabel);
  layout->addWidget(NumEditGliss);
  layout->addSpacing(12);
  layout->addWidget(instrLabel);
  layout->addWidget(NumEditInstr);
  layout->addWidget(instrumentName_, 1);
  layout->addSpacing(12);
  layout->addWidget(tempoBar_);
  layout->addStretch(1);

  connect(SpeedButtonJoue, &QToolButton::clicked, this, [this] { RunCommand([this] { SpeedButtonJoueClick(); }); });
  connect(SpeedButtonStop, &QToolButton::clicked, this, [this] { RunCommand([this] { SpeedButtonStopClick(); }); });
  connect(SpeedButtonDebut, &QToolButton::clicked, this, [this] { RunCommand([this] { SpeedButtonDebutClick(); }); });
  connect(SpeedButtonPrec, &QToolButton::clicked, this, [this] { RunCommand([this] { SpeedButtonPrecClick(); }); });
  connect(SpeedButtonSuiv, &QToolButton::clicked, this, [this] { RunCommand([this] { SpeedButtonSuivClick(); }); });
  connect(BoutonPi, &QToolButton::clicked, this, [this] { RunCommand([this] { BoutonPiClick(); }); });
  connect(NumEditGliss, &TNumEdit::Change, this, &TFInterface::NumEditGlissChange);
  connect(NumEditInstr, &TNumEdit::Change, this, &TFInterface::ShowInstrumentName);
  connect(NumEditInstr, &TNumEdit::Change, this, [this] {
    // A new instrument chosen by the user is a change of the tablature.
    TFGrille* window = ActiveTablatureWindow();
    if (window && window->Consort && window->Instrument != NumEditInstr->Valeur()) {
      window->Instrument = NumEditInstr->Valeur();
      window->Consort->Modified = true;
    }
    NumEditInstrChange();
  });
  connect(TrackBarTempo, &QSlider::valueChanged, this, &TFInterface::TrackBarTempoChange);
  ShowInstrumentName();
}

void TFInterface::TrackBarTempoChange() {
  TConsort* consort = ActiveConsort();
  if (!consort) return;
  consort->BeatMs = BeatMsOfPosition(TrackBarTempo->value());
  Label1->setText(QStringLiteral("T° %1").arg(ShownTempo(consort->BeatMs)));
  tempoBar_->PlaceLabel();
  consort->Modified = true;
}

void TFInterface::NumEditGlissChange() {
  glissStep_ = NumEditGliss->Valeur() * 0.01;
  if (TConsort* consort = ActiveConsort()) consort->SetGlissStep(glissStep_);
}

void TFInterface::NumEditInstrChange() {
  ShowInstrumentName();
  if (TConsort* consort = ActiveConsort()) consort->SetInstrument(NumEditInstr->Valeur());
}

void TFInterface::ShowInstrumentName() {
  const std::string_view name = InstrumentName(NumEditInstr->Valeur());
  instrumentName_->setText(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  instrumentName_->setToolTip(instrumentName_->text());
}

void TFInterface::BoutonPiClick() {
  TConsort* consort = ActiveConsort();
  if (!consort) return;
  consort->Pythagorean = BoutonPi->isChecked();
  consort->CheckSyntax(false);
}

void TFInterface::SpeedButtonJoueClick() {
  TConsort* consort = ActiveConsort();
  if (!consort) {
    SpeedButtonInvisible->setChecked(true);
    return;
  }
  SpeedButtonJoue->setChecked(true);
  NumEditInstrChange();
  NumEditGlissChange();
  CheckIfNeeded(*consort);
  consort->StepMode = false;
  consort->StartTimer();
  consort->PlayColumn(consort->CurrentColumn);
}

void TFInterface::Timer1Timer() {
  TConsort* consort = ActiveConsort();
  if (!consort) return;
  if (!consort->StepMode) consort->Advance();
}

void TFInterface::SpeedButtonStopClick() {
  if (TConsort* consort = ActiveConsort()) consort->Stop();
  SpeedButtonInvisible->setChecked(true);
}

void TFInterface::SpeedButtonDebutClick() {
  SpeedButtonInvisible->setChecked(true);
  TFGrille* window = ActiveTablatureWindow();
  if (!window || !window->Consort) return;
  window->Consort->Rewind();
  window->tacetLabel->setText(QStringLiteral("%1 tacet").arg(window->Grille->Col() + 1));
}

void TFInterface::SpeedButtonSuivClick() {
  SpeedButtonInvisible->setChecked(true);
  TConsort* consort = ActiveConsort();
  if (!consort) return;
  NumEditGlissChange();
  CheckIfNeeded(*consort);
  consort->StepMode = true;
  consort->StopTimer();
  consort->SetEditing(false);
  consort->PlayColumn(consort->CurrentColumn);
  if (consort->CurrentColumn < consort->Grid.ColCount() - 1) ++consort->CurrentColumn;
}

void TFInterface::SpeedButtonPrecClick() {
  SpeedButtonInvisible->setChecked(true);
  TConsort* consort = ActiveConsort();
  if (!consort || consort->CurrentColumn == 0) return;
  consort->StepMode = true;
  --consort->CurrentColumn;
  consort->SetEditing(false);
  CheckIfNeeded(*consort);
  consort->PlayColumn(consort->CurrentColumn);
}

void TFInterface::PaintPending() {
  // Only the highlighted column and the one before it: an onset never waits for the whole grid.
  if (TFGrille* window = ActiveTablatureWindow()) window->Grille->PaintCursorColumnNow();
}

void TFInterface::ReleasePlayButton() { SpeedButtonInvisible->setChecked(true); }

}  // namespace sonavel
