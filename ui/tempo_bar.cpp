/*
 * Converts between tempo bar positions, beat lengths and shown tempos, and lays out the tempo bar
 * widget. NearestTempoPosition searches every position for the closest tempo, TempoText formats a
 * position's exact tempo with a decimal comma, and ReadTypedTempo turns typed text back into beats
 * per minute. TempoBar places its scale labels and its moving label by asking the style where the
 * slider's thumb would sit for a given value, so that placing needs the slider's geometry first.
 */
#include "ui/tempo_bar.h"

#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "tabfile/tempo.h"

namespace sonavel {

int BeatMsOfPosition(int position) { return BeatMsFromTempoPosition(position); }
// Integer division truncates: 500 ms gives 120, 670 ms gives 89; a zero or negative length shows 0
// instead of dividing by it.
int ShownTempo(int beatMs) { return beatMs > 0 ? 60000 / beatMs : 0; }

int NearestTempoPosition(double bpm) {
  int best = MinTempoPosition;
  double bestDistance = -1.0;
  // A linear scan over every position; the strict less-than keeps the lowest position on a tie,
  // and the negative distance marks that none has been taken yet.
  for (int position = MinTempoPosition; position <= MaxTempoPosition; ++position) {
    const double distance = std::abs(60000.0 / BeatMsFromTempoPosition(position) - bpm);
    if (bestDistance < 0.0 || distance < bestDistance) {
      best = position;
      bestDistance = distance;
    }
  }
  return best;
}

QString TempoText(int position) {
  const double bpm = 60000.0 / BeatMsFromTempoPosition(position);
  char digits[32];
  // Fixed notation with two decimals always writes a point, so the trimming below stops at it: 100
  // gives "100.00", then "100"; 89.552 gives "89.55", then "89,55". If the conversion fails, the
  // text is empty.
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, bpm, std::chars_format::fixed, 2);
  std::string text(digits, error == std::errc() ? end : digits);
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  std::replace(text.begin(), text.end(), '.', ',');
  return QString::fromStdString(text);
}

std::optional<double> ReadTypedTempo(const QString& text) {
  std::string typed = text.trimmed().toStdString();
  // from_chars ignores the locale and reads only a point, so a comma typed the French way becomes
  // one first.
  std::replace(typed.begin(), typed.end(), ',', '.');
  double bpm = 0.0;
  const auto [end, error] = std::from_chars(typed.data(), typed.data() + typed.size(), bpm);
  // Rejects trailing text such as "90 bpm", zero and negatives, and the NaN and infinity that
  // from_chars also parses; NaN fails the !(bpm > 0.0) test.
  if (typed.empty() || error != std::errc() || end != typed.data() + typed.size() || !(bpm > 0.0) ||
      !std::isfinite(bpm)) {
    return std::nullopt;
  }
  return bpm;
}

namespace {
constexpr int LabelRow = 15;
constexpr int SliderHeight = 24;
// The positions whose shown tempo is about 40, 60 and 200.
constexpr int ScalePositions[3] = {51, 101, 171};
const char* const ScaleTexts[3] = {"40", "60", "200"};
}  // namespace

TempoBar::TempoBar(QWidget* parent) : QWidget(parent) {
  slider = new QSlider(Qt::Horizontal, this);
  slider->setObjectName("TrackBarTempo");
  slider->setRange(40, 200);
  slider->setValue(120);
  // A page step of 1 makes a click on the track move the value by one, as the arrow keys do.
  slider->setPageStep(1);
  slider->setSingleStep(1);
  slider->setTickInterval(15);
  slider->setTickPosition(QSlider::TicksAbove);
  slider->setToolTip(QStringLiteral("noires/minute"));
  slider->setStatusTip(slider->toolTip());
  slider->setProperty("helpContext", 1008);

  QFont small = font();
  small.setPixelSize(11);
  for (int i = 0; i < 3; ++i) {
    scale_[i] = new QLabel(QString::fromLatin1(ScaleTexts[i]), this);
    scale_[i]->setFont(small);
    scale_[i]->setAlignment(Qt::AlignCenter);
    scale_[i]->setFixedSize(26, 13);
  }
  label = new QLabel(QStringLiteral("tempo"), this);
  label->setObjectName("Label1");
  label->setStyleSheet("color: #0000c0;");
  label->setAlignment(Qt::AlignCenter);
  label->setFixedSize(56, LabelRow);
  // Height 52: the 15-pixel label row, the 24-pixel slider and the 13-pixel scale row under it.
  setFixedSize(224, LabelRow + SliderHeight + 13);
}

int TempoBar::ThumbCentre(int position) const {
  QStyleOptionSlider option;
  option.initFrom(slider);
  option.orientation = Qt::Horizontal;
  option.minimum = slider->minimum();
  option.maximum = slider->maximum();
  // The style is asked where the handle would be if the slider held this position, without moving
  // it.
  option.sliderPosition = position;
  option.sliderValue = position;
  option.tickPosition = slider->tickPosition();
  option.rect = slider->rect();
  const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
  // Adding the slider's x turns the handle's centre into the bar's coordinates.
  return slider->x() + handle.center().x();
}

void TempoBar::PlaceLabel() {
  const int x = ThumbCentre(slider->value()) - label->width() / 2;
  // Clamped so the 56-pixel label stays inside the 224-pixel bar: a thumb centred at x 10 gives 10
  // - 28 = -18, moved to 0.
  label->move(std::clamp(x, 0, width() - label->width()), 0);
}

void TempoBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The slider gets its geometry before the scale labels are placed, since ThumbCentre reads the
  // slider's rect and x.
  slider->setGeometry(6, LabelRow, width() - 12, SliderHeight);
  for (int i = 0; i < 3; ++i) {
    scale_[i]->move(ThumbCentre(ScalePositions[i]) - scale_[i]->width() / 2, LabelRow + SliderHeight);
  }
  PlaceLabel();
}

}  // namespace sonavel
