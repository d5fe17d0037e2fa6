// TBarreDOutils: the floating edit toolbar. A small tool window, always on top, whose twelve picture
// buttons change the note under the cursor of the active tablature or move that cursor.
#pragma once
#include <QToolButton>
#include <QWidget>
#include <functional>

namespace sonavel {

class TBarreDOutils : public QWidget {
  Q_OBJECT
 public:
  explicit TBarreDOutils(QWidget* parent = nullptr);

  QToolButton* octaveUpButton;
  QToolButton* octaveDownButton;
  QToolButton* noteUpButton;
  QToolButton* noteDownButton;
  QToolButton* sharpButton;
  QToolButton* flatButton;
  QToolButton* commaUpButton;
  QToolButton* commaDownButton;
  QToolButton* columnLeftButton;
  QToolButton* voiceUpButton;
  QToolButton* voiceDownButton;
  QToolButton* columnRightButton;

  // Shows the window, at its first place the first time.
  void ShowToolbar();

 signals:
  // The window became the active one (a click on it does that).
  void Activated();
  // The close box hid the window.
  void Closed();

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QToolButton* Button(const char* name, int x, int y);
  bool placed_ = false;
};

}  // namespace sonavel
