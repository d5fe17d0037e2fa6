// The help window: the French HTML help beside the program, shown by topic number (1000 the
// contents, 0 the index) in a window of the program.
#pragma once
#include <QString>
#include <QTextBrowser>
#include <QWidget>

namespace sonavel {

// The folder of the help pages: <program folder>/help (the build tree, a portable copy), else
// <program folder>/../share/sonavel/help (an installed program).
QString HelpFolder(const QString& programFolder);
// The page of a topic number: "index.html" for 0, "<topic>.html" otherwise.
QString HelpPage(int topic);

class THelpWindow : public QWidget {
  Q_OBJECT
 public:
  THelpWindow(const QString& folder, QWidget* parent = nullptr);

  // Shows the window at the topic (0: the index), in front.
  void ShowTopic(int topic);
  int Topic() const { return topic_; }
  QString Folder() const { return folder_; }
  QTextBrowser* Browser;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString folder_;
  int topic_ = -1;
};

}  // namespace sonavel
