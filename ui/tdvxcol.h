// TDVxCol: the modal dialog asking for a number of columns and a number of voices.
#pragma once
#include <QDialog>

#include "ui/tnumedit.h"

namespace sonavel {

class TDVxCol : public QDialog {
  Q_OBJECT
 public:
  explicit TDVxCol(QWidget* parent = nullptr);
  TNumEdit* columnsEdit;
  TNumEdit* voicesEdit;

 protected:
  // Each showing starts on the first field, its number selected, wherever the last one left the focus.
  void showEvent(QShowEvent* event) override;
};

}  // namespace sonavel
