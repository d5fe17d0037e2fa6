// The transport bar: its controls and their handlers.
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStatusBar>
#include <QStyle>

#include "consort/consort.h"
#include "midi/instrument_names.h"
#include "ui/pitch_pane.h"
#include "ui/tempo_bar.h"
#include "ui/tfgrille.h"
#include "ui/tfinterface.h"

#include <algorithm>
#include <bitset>
#include <chrono>

#include "consort/exports.h"
#include "consort/render_tablature.h"
#include "midi/tmidi.h"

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
  if (!consort.SyntaxOk() || !consort.LastCellOk()) consort.CheckSyntax(false);
}

}  // namespace

void TFInterface::CreateTransportBar() {
  transportBar_ = new QWidget(this);
  transportBar_->setObjectName("PCommande");
  CreateTransportButtons();
  const auto [glissLabel, instrLabel] = CreateTransportControls();
  auto* layout = new QHBoxLayout(transportBar_);
  layout->setContentsMargins(8, 2, 8, 2);
  layout->setSpacing(2);
  layout->addWidget(idleButton_);
  layout->addWidget(playButton_);
  layout->addWidget(stopButton_);
  layout->addWidget(rewindButton_);
  layout->addSpacing(4);
  layout->addWidget(previousColumnButton_);
  layout->addWidget(nextColumnButton_);
  layout->addSpacing(10);
  layout->addWidget(pythagoreanButton_);
  layout->addSpacing(8);
  layout->addWidget(glissLabel);
  layout->addWidget(glissEdit_);
  layout->addSpacing(8);
  layout->addWidget(instrLabel);
  layout->addWidget(instrumentEdit_);
  layout->addWidget(instrumentName_, 1);
  layout->addSpacing(8);
  layout->addWidget(tempoBar_);
  layout->addWidget(tempoEdit_);
  layout->addStretch(1);
  ConnectTransportBar();
}

// The transport buttons, one of them checked at a time (the invisible one when none is), and π.
void TFInterface::CreateTransportButtons() {
  idleButton_ = TransportButton(transportBar_, "SpeedButtonInvisible", "", false);
  idleButton_->hide();
  playButton_ = TransportButton(transportBar_, "SpeedButtonJoue", "Lecture", true);
  playButton_->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  stopButton_ = TransportButton(transportBar_, "SpeedButtonStop", "arrêt", true);
  stopButton_->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
  stopButton_->setToolTip(QStringLiteral("arrêt"));
  rewindButton_ = TransportButton(transportBar_, "SpeedButtonDebut", "retour", true);
  rewindButton_->setIcon(style()->standardIcon(QStyle::SP_MediaSkipBackward));
  rewindButton_->setToolTip(QStringLiteral("retour"));
  previousColumnButton_ = TransportButton(transportBar_, "SpeedButtonPrec", "colonne précédente", false);
  previousColumnButton_->setText(QStringLiteral("<1"));
  previousColumnButton_->setToolTip(QStringLiteral("colonne précédente"));
  nextColumnButton_ = TransportButton(transportBar_, "SpeedButtonSuiv", "colonne suivante", false);
  nextColumnButton_->setText(QStringLiteral("1>"));
  nextColumnButton_->setToolTip(QStringLiteral("colonne suivante"));

  transportGroup_ = new QButtonGroup(this);
  transportGroup_->setExclusive(true);
  for (QToolButton* button : {idleButton_, playButton_, stopButton_, rewindButton_,
                              previousColumnButton_, nextColumnButton_}) {
    transportGroup_->addButton(button);
  }
  idleButton_->setChecked(true);

  pythagoreanButton_ = TransportButton(transportBar_, "BoutonPi", "lecture en pythagoricien, sans les corrections syntoniques",
                             true);
  pythagoreanButton_->setText(QStringLiteral("π"));
  QFont piFont = pythagoreanButton_->font();
  piFont.setPointSizeF(piFont.pointSizeF() * 1.3);
  piFont.setBold(true);
  pythagoreanButton_->setFont(piFont);
  pythagoreanButton_->setToolTip(pythagoreanButton_->statusTip());
}

// The glissando speed, the instrument and the tempo, with their labels.
std::pair<QLabel*, QLabel*> TFInterface::CreateTransportControls() {
  auto* glissLabel = new QLabel(QStringLiteral("vitesse\n&glissando"), transportBar_);
  glissLabel->setObjectName("LGlissando");
  glissLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  glissEdit_ = new TNumEdit(transportBar_);
  glissEdit_->setObjectName("NumEditGliss");
  glissEdit_->SetValeurMin(0);
  glissEdit_->SetValeurMax(50);
  glissEdit_->SetValeur(7);
  glissEdit_->setFixedWidth(34);
  glissEdit_->setProperty("helpContext", 1008);
  glissLabel->setBuddy(glissEdit_);

  auto* instrLabel = new QLabel(QStringLiteral("&instrument"), transportBar_);
  instrLabel->setObjectName("Label2");
  instrumentEdit_ = new TNumEdit(transportBar_);
  instrumentEdit_->setObjectName("NumEditInstr");
  instrumentEdit_->SetValeurMin(0);
  instrumentEdit_->SetValeurMax(128);
  instrumentEdit_->SetValeur(2);
  instrumentEdit_->setFixedWidth(38);
  instrumentEdit_->setProperty("helpContext", 1008);
  instrLabel->setBuddy(instrumentEdit_);
  // What the number plays, in words: 20 is the church organ. Room for the longer names, but on a
  // small screen the name gives way before the controls do.
  instrumentName_ = new QLabel(transportBar_);
  instrumentName_->setObjectName("LInstrument");
  instrumentName_->setContentsMargins(4, 0, 0, 0);
  instrumentName_->setMaximumWidth(instrumentName_->fontMetrics().horizontalAdvance(
      QStringLiteral("Guitare électrique étouffée")) + 8);
  instrumentName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  tempoBar_ = new TempoBar(transportBar_);
  tempoSlider_ = tempoBar_->slider;
  tempoLabel_ = tempoBar_->label;
  // The tempo typed in beats per minute; it shows the exact tempo the bar takes for it.
  tempoEdit_ = new QLineEdit(TempoText(tempoSlider_->value()), transportBar_);
  tempoEdit_->setObjectName("EditTempo");
  tempoEdit_->setToolTip(QStringLiteral("tempo en noires par minute, tapé puis Entrée"));
  tempoEdit_->setStatusTip(tempoEdit_->toolTip());
  tempoEdit_->setProperty("helpContext", 1008);
  tempoEdit_->setFixedWidth(tempoEdit_->fontMetrics().horizontalAdvance(QStringLiteral("00,00")) + 10);
  return {glissLabel, instrLabel};
}

void TFInterface::ConnectTransportBar() {
  connect(playButton_, &QToolButton::clicked, this, [this] { RunCommand([this] { play(); }); });
  connect(stopButton_, &QToolButton::clicked, this, [this] { RunCommand([this] { stop(); }); });
  connect(rewindButton_, &QToolButton::clicked, this, [this] { RunCommand([this] { rewind(); }); });
  connect(previousColumnButton_, &QToolButton::clicked, this, [this] { RunCommand([this] { playPreviousColumn(); }); });
  connect(nextColumnButton_, &QToolButton::clicked, this, [this] { RunCommand([this] { playNextColumn(); }); });
  connect(pythagoreanButton_, &QToolButton::clicked, this, [this] { RunCommand([this] { togglePythagorean(); }); });
  connect(glissEdit_, &TNumEdit::Change, this, &TFInterface::glissSpeedChanged);
  connect(instrumentEdit_, &TNumEdit::Change, this, &TFInterface::ShowInstrumentName);
  connect(instrumentEdit_, &TNumEdit::Change, this, [this] {
    // A new instrument chosen by the user is a change of the tablature.
    TFGrille* window = ActiveTablatureWindow();
    if (window && window->Consort() && window->Instrument() != instrumentEdit_->Valeur()) {
      window->SetInstrument(instrumentEdit_->Valeur());
      window->SetChangedBesideHistory(true);
    }
    instrumentChanged();
  });
  connect(tempoSlider_, &QSlider::valueChanged, this, &TFInterface::tempoChanged);
  connect(tempoEdit_, &QLineEdit::editingFinished, this, &TFInterface::tempoTyped);
  ShowInstrumentName();
}

void TFInterface::tempoChanged() {
  // The typed tempo follows the bar, also when a window shows its own tempo again.
  if (tempoEdit_) tempoEdit_->setText(TempoText(tempoSlider_->value()));
  TFGrille* window = ActiveTablatureWindow();
  if (!window || !window->Consort()) return;
  TConsort& consort = *window->Consort();
  consort.SetBeatMs(BeatMsOfPosition(tempoSlider_->value()));
  tempoLabel_->setText(QStringLiteral("T° %1").arg(ShownTempo(consort.BeatMs())));
  tempoBar_->PlaceLabel();
  // The file keeps the tempo, but the history does not: it is a transport control.
  window->SetChangedBesideHistory(true);
}

void TFInterface::tempoTyped() {
  const std::optional<double> bpm = ReadTypedTempo(tempoEdit_->text());
  if (!bpm) {
    // Said where the eye is, without a box in the way of the typing; the tempo stays.
    statusBar()->showMessage(QStringLiteral("Tempo illisible : « %1 ». Tapez des noires par minute, par exemple 90.")
                                 .arg(tempoEdit_->text()), 8000);
    tempoEdit_->setText(TempoText(tempoSlider_->value()));
    return;
  }
  tempoSlider_->setValue(NearestTempoPosition(*bpm));
  // The exact tempo taken, also when the position did not change.
  tempoEdit_->setText(TempoText(tempoSlider_->value()));
}

void TFInterface::glissSpeedChanged() {
  glissStep_ = glissEdit_->Valeur() * 0.01;
  if (TConsort* consort = ActiveConsort()) consort->SetGlissStep(glissStep_);
}

double TFInterface::ShownGlissStep() {
  glissSpeedChanged();
  return glissStep_;
}

int TFInterface::ShownInstrument() const { return instrumentEdit_->Valeur(); }

void TFInterface::instrumentChanged() {
  ShowInstrumentName();
  if (TConsort* consort = ActiveConsort()) consort->SetInstrument(instrumentEdit_->Valeur());
}

void TFInterface::ShowInstrumentName() {
  const std::string_view name = InstrumentName(instrumentEdit_->Valeur());
  instrumentName_->setText(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  instrumentName_->setToolTip(instrumentName_->text());
}

void TFInterface::togglePythagorean() {
  TConsort* consort = ActiveConsort();
  if (!consort) return;
  consort->SetPythagorean(pythagoreanButton_->isChecked());
  consort->CheckSyntax(false);
  if (TFGrille* window = ActiveTablatureWindow()) window->RebuildPitchPane();
}

void TFInterface::play() {
  TConsort* consort = ActiveConsort();
  if (!consort) {
    idleButton_->setChecked(true);
    return;
  }
  playButton_->setChecked(true);
  instrumentChanged();
  glissSpeedChanged();
  CheckIfNeeded(*consort);
  if (PrepareTuning(*consort)) StartPlaying(*consort);
}

void TFInterface::StartPlaying(TConsort& consort) {
  consort.SetStepMode(false);
  consort.StartTimer();
  consort.PlayColumn(consort.CurrentColumn());
}

// No key sounds before its correction is known: keys of the piece that the soundfont's measurements
// lack are measured first, in the background, the status bar saying so; playback starts once they
// are in force. Known keys are only waited for until the synthesizer has taken them (milliseconds).
bool TFInterface::PrepareTuning(TConsort& consort) {
  if (tuningJob_.joinable()) return false;  // already measuring: playback starts when it is done
  MidiBackend& output = midi_.Backend();
  const int instrument = instrumentEdit_->Valeur();
  const int program = std::clamp(instrument, 1, 128) - 1;
  const int voices = consort.Grid().RowCount() - 1;
  RenderSettings played = PlaybackRenderSettings(consort, instrument, GlissStep());
  played.Tuning = midi_.Tuning();  // the diapason may move the keys
  const std::bitset<128> keys = KeysPlayed(consort.Grid(), played);
  const int missing = output.KeysToLearn(program, keys);
  if (missing == 0) {
    output.PrepareToPlay(program, voices, keys, std::chrono::milliseconds(200));
    return true;
  }
  statusBar()->showMessage(QStringLiteral("Mesure de l'accord de %1 %2 avant de jouer…")
                               .arg(missing)
                               .arg(missing > 1 ? QStringLiteral("notes") : QStringLiteral("note")));
  tuningJob_ = std::thread([this, &output, program, voices, keys] {
    output.PrepareToPlay(program, voices, keys, std::chrono::seconds(30));
    QMetaObject::invokeMethod(this, [this] { TuningReady(); }, Qt::QueuedConnection);
  });
  return false;
}

void TFInterface::TuningReady() {
  if (tuningJob_.joinable()) tuningJob_.join();
  statusBar()->clearMessage();
  TConsort* consort = ActiveConsort();
  // Stopped, or another window chosen, meanwhile: nothing starts by itself.
  if (!consort || !playButton_->isChecked()) return;
  StartPlaying(*consort);
}

void TFInterface::playbackTick() {
  TConsort* consort = ActiveConsort();
  if (!consort) return;
  if (!consort->StepMode()) consort->Advance();
}

void TFInterface::stop() {
  if (TConsort* consort = ActiveConsort()) consort->Stop();
  idleButton_->setChecked(true);
}

void TFInterface::rewind() {
  idleButton_->setChecked(true);
  TFGrille* window = ActiveTablatureWindow();
  if (!window || !window->Consort()) return;
  window->Consort()->Rewind();
  window->ShowColumn(window->Grid()->Col());
}

void TFInterface::playNextColumn() {
  idleButton_->setChecked(true);
  TConsort* consort = ActiveConsort();
  if (!consort) return;
  glissSpeedChanged();
  CheckIfNeeded(*consort);
  consort->SetStepMode(true);
  consort->StopTimer();
  consort->SetEditing(false);
  consort->PlayColumn(consort->CurrentColumn());
  if (consort->CurrentColumn() < consort->Grid().ColCount() - 1) consort->GoToColumn(consort->CurrentColumn() + 1);
}

void TFInterface::playPreviousColumn() {
  idleButton_->setChecked(true);
  TConsort* consort = ActiveConsort();
  if (!consort || consort->CurrentColumn() == 0) return;
  consort->SetStepMode(true);
  consort->GoToColumn(consort->CurrentColumn() - 1);
  consort->SetEditing(false);
  CheckIfNeeded(*consort);
  consort->PlayColumn(consort->CurrentColumn());
}

void TFInterface::PaintPending() {
  // Only the highlighted column and the one before it: an onset never waits for the whole grid.
  if (TFGrille* window = ActiveTablatureWindow()) window->Grid()->PaintCursorColumnNow();
}

void TFInterface::ReleasePlayButton() { idleButton_->setChecked(true); }

}  // namespace sonavel
