// TDVxCol: the modal dialog asking for a number of columns and a number of voices.
#pragma once
#include <QDialog>

#include "ui/tnumedit.h"

namespace sonavel {

class TDVxCol : public QDialog {
  Q_OBJECT
 public:
  explicit TDVxCol(QWidget* parent = nullptr);
  TNumEdit* NumEditCols;
  TNumEdit* NumEditVx;
};

}  // namespace sonavel
