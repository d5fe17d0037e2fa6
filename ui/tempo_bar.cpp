#include "ui/tempo_bar.h"

#include <QStyle>
#include <QStyleOptionSlider>

#include "tabfile/tempo.h"

namespace sonavel {

int BeatMsOfPosition(int position) { return BeatMsFromTempoPosition(position); }
int ShownTempo(int beatMs) { return beatMs > 0 ? 60000 / beatMs : 0; }

namespace {
constexpr int LabelRow = 15;
constexpr int SliderHeight = 24;
// The positions whose shown tempo is about 40, 60 and 200.
constexpr int ScalePositions[3] = {51, 101, 171};
const char* const ScaleTexts[3] = {"40", "60", "200"};
}  // namespace

TempoBar::TempoBar(QWidget* parent) : QWidget(parent) {
  Slider = new QSlider(Qt::Horizontal, this);
  Slider->setObjectName("TrackBarTempo");
  Slider->setRange(40, 200);
  Slider->setValue(120);
  Slider->setPageStep(1);
  Slider->setSingleStep(1);
  Slider->setTickInterval(15);
  Slider->setTickPosition(QSlider::TicksAbove);
  Slider->setToolTip(QStringLiteral("noires/minute"));
  Slider->setStatusTip(Slider->toolTip());
  Slider->setProperty("helpContext", 1008);

  QFont small = font();
  small.setPixelSize(11);
  for (int i = 0; i < 3; ++i) {
    scale_[i] = new QLabel(QString::fromLatin1(ScaleTexts[i]), this);
    scale_[i]->setFont(small);
    scale_[i]->setAlignment(Qt::AlignCenter);
    scale_[i]->setFixedSize(26, 13);
  }
  Label1 = new QLabel(QStringLiteral("tempo"), this);
  Label1->setObjectName("Label1");
  Label1->setStyleSheet("color: #0000c0;");
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setFixedSize(56, LabelRow);
  setFixedSize(224, LabelRow + SliderHeight + 13);
}

int TempoBar::ThumbCentre(int position) const {
  QStyleOptionSlider option;
  option.initFrom(Slider);
  option.orientation = Qt::Horizontal;
  option.minimum = Slider->minimum();
  option.maximum = Slider->maximum();
  option.sliderPosition = position;
  option.sliderValue = position;
  option.tickPosition = Slider->tickPosition();
  option.rect = Slider->rect();
  const QRect handle = Slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, Slider);
  return Slider->x() + handle.center().x();
}

void TempoBar::PlaceLabel() {
  const int x = ThumbCentre(Slider->value()) - Label1->width() / 2;
  Label1->move(std::clamp(x, 0, width() - Label1->width()), 0);
}

void TempoBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Slider->setGeometry(6, LabelRow, width() - 12, SliderHeight);
  for (int i = 0; i < 3; ++i) {
    scale_[i]->move(ThumbCentre(ScalePositions[i]) - scale_[i]->width() / 2, LabelRow + SliderHeight);
  }
  PlaceLabel();
}

}  // namespace sonavel
