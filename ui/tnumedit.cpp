#include "ui/tnumedit.h"

#include <QMouseEvent>
#include <charconv>
#include <string>

namespace sonavel {
namespace {

bool ReadInt32(const QString& text, std::int32_t& value) {
  const std::string s = text.toStdString();
  if (s.empty()) return false;
  const char* begin = s.data();
  if (*begin == '+') ++begin;  // from_chars takes no '+'
  const char* end = s.data() + s.size();
  auto [ptr, ec] = std::from_chars(begin, end, value);
  return ec == std::errc() && ptr == end && begin != end;
}

}  // namespace

TNumEdit::TNumEdit(QWidget* parent) : QLineEdit(parent) {
  setReadOnly(false);
  setText("0");
  setFixedWidth(35);
  connect(this, &QLineEdit::textChanged, this, &TNumEdit::TextChanged);
}

void TNumEdit::SetValeur(std::int32_t v) {
  if (Bounded()) {
    // In this order, so that crossed bounds (possible while a control is being set up) stay harmless.
    if (v < min_) v = min_;
    if (v > max_) v = max_;
  }
  value_ = v;
  const QString text = QString::number(v);
  if (this->text() != text) setText(text);
}

void TNumEdit::SetValeurMin(std::int32_t v) {
  if (v <= max_ || !Bounded()) min_ = v;
  if (Bounded() && value_ < min_) SetValeur(min_);
}

void TNumEdit::SetValeurMax(std::int32_t v) {
  if (v >= min_ || !Bounded()) max_ = v;
  if (Bounded() && value_ > max_) SetValeur(max_);
}

void TNumEdit::TextChanged(const QString& text) {
  std::int32_t v = 0;
  if (ReadInt32(text, v)) SetValeur(v);
  emit Change();
}

void TNumEdit::mousePressEvent(QMouseEvent* event) {
  Dragging = event->button() == Qt::LeftButton;
  if (Dragging) DragY = static_cast<std::int32_t>(event->position().y());
  QLineEdit::mousePressEvent(event);
}

void TNumEdit::mouseMoveEvent(QMouseEvent* event) {
  if (Dragging) {
    const auto y = static_cast<std::int32_t>(event->position().y());
    SetValeur(value_ + DragY - y);
    DragY = y;
    return;
  }
  QLineEdit::mouseMoveEvent(event);
}

void TNumEdit::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) Dragging = false;
  QLineEdit::mouseReleaseEvent(event);
}

}  // namespace sonavel
