// TNumEdit: a one-line edit for an integer kept between ValeurMin and ValeurMax (no bounds when they
// are equal), which the mouse also changes: drag up to raise the value, down to lower it.
#pragma once
#include <QLineEdit>
#include <cstdint>

namespace sonavel {

class TNumEdit : public QLineEdit {
  Q_OBJECT
  Q_PROPERTY(int ValeurMin READ ValeurMin WRITE SetValeurMin)
  Q_PROPERTY(int ValeurMax READ ValeurMax WRITE SetValeurMax)
  Q_PROPERTY(int Valeur READ Valeur WRITE SetValeur)
 public:
  explicit TNumEdit(QWidget* parent = nullptr);

  std::int32_t ValeurMin() const { return min_; }
  std::int32_t ValeurMax() const { return max_; }
  std::int32_t Valeur() const { return value_; }
  void SetValeurMin(std::int32_t v);
  void SetValeurMax(std::int32_t v);
  void SetValeur(std::int32_t v);

  bool Dragging = false;
  std::int32_t DragY = 0;

 signals:
  // Fires after every change of the text, by typing or by the program.
  void Change();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void TextChanged(const QString& text);
  bool Bounded() const { return min_ != max_; }

  std::int32_t min_ = 0;
  std::int32_t max_ = 0;
  std::int32_t value_ = 0;
};

}  // namespace sonavel
