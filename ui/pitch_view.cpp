/*
 * Draws a tablature's pitch picture in a pane whose columns line up with the grid's. starts_ holds
 * each column's unscrolled left edge plus one final right edge, and X places an edge in the view
 * by adding plotLeft_ and subtracting scroll_. The setters change only that geometry and repaint
 * what moved, and Scene hands the edges to the painters. Hit testing maps a point to a column with
 * ColumnAt and then to the closest voice's mark there; that hit drives both the click signal and
 * the tooltip.
 */
#include "ui/pitch_view.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "notation/interval_ratio.h"
#include "ui/pitch_painter.h"

namespace sonavel {
namespace {

constexpr int DefaultColumnWidth = 64;
const QColor HighlightColour(255, 236, 160);

// Three decimals, with a plus sign for zero and above: 12.5 gives "+12.500", and -3 gives
// "-3.000".
QString SignedCents(double cents) {
  QString text = QString::number(cents, 'f', 3);
  return cents >= 0.0 ? QLatin1Char('+') + text : text;
}

}  // namespace

PitchView::PitchView(QWidget* parent) : QWidget(parent) {
  setObjectName("PitchView");
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(false);
  setMinimumHeight(80);
}

void PitchView::SetPicture(PitchPicture picture) {
  picture_ = std::move(picture);
  // Until the grid says otherwise, columns of a default width.
  if (static_cast<int>(starts_.size()) != picture_.Columns + 1) {
    // For example, a new picture of 3 columns gets starts 0, 64, 128, 192; a picture with the same
    // column count keeps the widths the grid set.
    SetColumnWidths(std::vector<int>(static_cast<std::size_t>(picture_.Columns), DefaultColumnWidth));
  }
  update();
}

void PitchView::SetColumnWidths(const std::vector<int>& widths) {
  // Running sums of the widths, with a negative width counted as zero: widths 50 and 70 give
  // starts 0, 50, 120.
  starts_.assign(1, 0);
  starts_.reserve(widths.size() + 1);
  for (int w : widths) starts_.push_back(starts_.back() + std::max(w, 0));
  update();
}

void PitchView::SetColumnWidth(int column, int width) {
  if (column < 0 || column + 1 >= static_cast<int>(starts_.size())) return;
  // The difference moves every later edge, so widening column 0 from 50 to 80 turns 0, 50, 120
  // into 0, 80, 150. A column out of range or an unchanged width repaints nothing.
  const std::int64_t change = std::max(width, 0) - (starts_[column + 1] - starts_[column]);
  if (change == 0) return;
  for (std::size_t i = static_cast<std::size_t>(column) + 1; i < starts_.size(); ++i) starts_[i] += change;
  update();
}

void PitchView::SetPlotLeft(int x) {
  if (x == plotLeft_) return;
  plotLeft_ = x;
  update();
}

void PitchView::SetScroll(int pixels) {
  if (pixels == scroll_) return;
  // Scrolling further right moves the drawn plot left: going from 0 to 30 pixels gives dx -30, and
  // the names strip is repainted rather than shifted.
  const int dx = scroll_ - pixels;
  scroll_ = pixels;
  // The plot moves as the grid does; the keys' names stay.
  scroll(dx, 0, QRect(plotLeft_, 0, std::max(width() - plotLeft_, 0), height()));
  update(QRect(0, 0, plotLeft_, height()));
}

void PitchView::SetHighlightedColumn(int column) {
  if (column == highlighted_) return;
  // Only the two columns change: following playback never redraws the whole pane.
  const QRect before = ColumnRect(highlighted_);
  highlighted_ = column;
  // The old rectangle was taken before highlighted_ changed; -1, or a column out of range, gives
  // an empty rectangle, which repaints nothing.
  update(before);
  update(ColumnRect(highlighted_));
}

double PitchView::X(int column) const {
  return static_cast<double>(plotLeft_ + starts_[static_cast<std::size_t>(column)] - scroll_);
}

QRect PitchView::ColumnRect(int column) const {
  if (column < 0 || column + 1 >= static_cast<int>(starts_.size())) return {};
  const int x = static_cast<int>(X(column));
  return QRect(x, 0, static_cast<int>(X(column + 1)) - x, height()).intersected(
      QRect(plotLeft_, 0, std::max(width() - plotLeft_, 0), height()));
}

int PitchView::ColumnAt(int x) const {
  if (x < plotLeft_) return -1;
  const std::int64_t unscrolled = x - plotLeft_ + scroll_;
  // upper_bound finds the first edge beyond the point, and the column is the one before it. With
  // starts 0, 50, 120, plotLeft_ 40 and no scroll, x 100 gives 60 and column 1. A zero-width
  // column shares its start with the next column, so it is never returned.
  const auto it = std::upper_bound(starts_.begin(), starts_.end(), unscrolled);
  const auto column = static_cast<int>(it - starts_.begin()) - 1;
  return column >= 0 && column + 1 < static_cast<int>(starts_.size()) ? column : -1;
}

PitchScene PitchView::Scene() const {
  std::vector<double> columnX;
  columnX.reserve(starts_.size());
  for (std::size_t i = 0; i < starts_.size(); ++i) columnX.push_back(X(static_cast<int>(i)));
  return PaneScene(picture_, std::move(columnX), plotLeft_, width(), height());
}

std::optional<PitchView::Hit> PitchView::HitAt(QPoint point) const {
  const int column = ColumnAt(point.x());
  if (column < 0 || column >= picture_.Columns) return std::nullopt;
  const PitchScene scene = Scene();
  std::optional<Hit> best;
  // A note is hit within half a bar's thickness plus 3 pixels of its line, measured vertically. A
  // closer voice replaces the best so far, and at an equal distance the later voice wins.
  double bestDistance = scene.BarThickness / 2.0 + 3.0;
  for (int voice = 1; voice <= picture_.Voices; ++voice) {
    const std::size_t i = FirstMarkFrom(picture_, voice, column);
    if (i == picture_.VoiceStarts[voice]) continue;
    const PitchMark& mark = picture_.Marks[i];
    if (mark.Column > column) continue;
    const double x0 = scene.ColumnX[mark.Column];
    const double x1 = scene.ColumnX[mark.EndColumn];
    // The pitch under the pointer is interpolated along a sliding mark. For a mark from 0 to 200
    // cents between x 100 and x 200, a pointer at x 150 gives along 0.5 and 100 cents. A mark with
    // no width uses its start pitch.
    const double along = x1 > x0 ? std::clamp((point.x() - x0) / (x1 - x0), 0.0, 1.0) : 0.0;
    const double y = scene.Y(mark.Cents + (mark.EndCents - mark.Cents) * along);
    const double distance = std::abs(point.y() - y);
    if (distance <= bestDistance) {
      bestDistance = distance;
      best = Hit{voice, column, i};
    }
  }
  return best;
}

QString PitchView::ReadOut(const Hit& hit) const {
  if (readOut_) {
    QString text = readOut_(hit.Voice, hit.Column);
    if (!text.isEmpty()) return text;
  }
  // The note's pitch class, the key it is played on with its bend, its frequency (A3 at 440 Hz) and its
  // cents; then its interval to every other voice sounding in the column, as an exact ratio.
  const PitchMark& mark = picture_.Marks[hit.Mark];
  // Keys are hundreds of cents shifted by 24, and the deviation is what remains. 4530 cents gives
  // key 69 with +30.000 cents and 440 × 2^(30/1200), about 447.69 Hz.
  const int key = static_cast<int>(std::lround(mark.Cents / 100.0)) + 24;
  const double deviation = mark.Cents - (key - 24) * 100.0;
  const double hertz = 440.0 * std::exp2((mark.Cents - 4500.0) / 1200.0);
  QString text = QStringLiteral("Voix %1, colonne %2 : %3 sur la touche %4 (%5 cents), %6 Hz, %7 cents au-dessus du do 0")
                     .arg(hit.Voice)
                     .arg(hit.Column + 1)
                     .arg(QString::fromStdString(LatticeName(mark.Point)), QString::fromStdString(KeyName(key)),
                          SignedCents(deviation))
                     .arg(hertz, 0, 'f', 2)
                     .arg(mark.Cents, 0, 'f', 3);
  for (int voice = 1; voice <= picture_.Voices; ++voice) {
    if (voice == hit.Voice) continue;
    const std::size_t i = FirstMarkFrom(picture_, voice, hit.Column);
    if (i == picture_.VoiceStarts[voice] || picture_.Marks[i].Column > hit.Column) continue;
    const ExactPitch interval = IntervalBetween(picture_.Marks[i].Pitch, mark.Pitch);
    text += QStringLiteral("\nsur la voix %1 : %2 (%3 cents)")
                .arg(voice)
                .arg(QString::fromStdString(RatioText(interval)), SignedCents(IntervalCents(interval)));
  }
  return text;
}

void PitchView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect area = event->rect();
  painter.fillRect(area, Qt::white);
  const PitchScene scene = Scene();
  const int first = std::max(ColumnAt(std::max(area.left(), plotLeft_)), 0);
  int end = ColumnAt(area.right());
  // end is exclusive. When the right edge lies past every column, ColumnAt gives -1 and painting
  // runs to the last column; otherwise the column under the right edge is included.
  end = end < 0 ? picture_.Columns : std::min(end + 1, picture_.Columns);
  if (highlighted_ >= 0) painter.fillRect(ColumnRect(highlighted_).intersected(area), HighlightColour);
  painter.setClipRect(QRect(plotLeft_, 0, std::max(width() - plotLeft_, 0), height()).intersected(area));
  const double right = starts_.size() > 1 ? std::min(scene.ColumnX.back(), static_cast<double>(width())) : width();
  PaintKeyLines(painter, scene, std::max(static_cast<double>(area.left()), static_cast<double>(plotLeft_)), right);
  PaintMarks(painter, picture_, scene, first, end);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setClipping(false);
  if (area.left() < plotLeft_) PaintKeyNames(painter, scene);
}

void PitchView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    if (const auto hit = HitAt(event->position().toPoint())) {
      emit CellClicked(hit->Voice, hit->Column);
      event->accept();
      return;
    }
  }
  QWidget::mousePressEvent(event);
}

bool PitchView::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    // The event is reported as handled either way. On a miss, any tooltip shown is hidden and the
    // event is marked ignored.
    if (const auto hit = HitAt(help->pos())) {
      QToolTip::showText(help->globalPos(), ReadOut(*hit), this);
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }
  return QWidget::event(event);
}

}  // namespace sonavel
