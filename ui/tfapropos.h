// TFAPropos: the About box, with the program's license read from "GPL.txt" beside the program.
#pragma once
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>

namespace sonavel {

class TFAPropos : public QDialog {
  Q_OBJECT
 public:
  // licenseFolder: the folder holding GPL.txt (the program's own folder).
  explicit TFAPropos(const QString& licenseFolder, QWidget* parent = nullptr);
  QLabel* LVersionMIDI;
  QLabel* LVersionInterf;
  QPlainTextEdit* licenseText;
};

}  // namespace sonavel
