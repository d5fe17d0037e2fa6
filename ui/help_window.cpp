#include "ui/help_window.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace sonavel {

QString HelpFolder(const QString& programFolder) {
  const QDir program(programFolder);
  const QString beside = program.filePath(QStringLiteral("help"));
  if (QFileInfo::exists(beside + QStringLiteral("/1000.html"))) return QDir::cleanPath(beside);
  const QString installed = program.filePath(QStringLiteral("../share/sonavel/help"));
  if (QFileInfo::exists(installed + QStringLiteral("/1000.html"))) return QDir::cleanPath(installed);
  return QDir::cleanPath(beside);
}

QString HelpPage(int topic) {
  return topic == 0 ? QStringLiteral("index.html") : QStringLiteral("%1.html").arg(topic);
}

THelpWindow::THelpWindow(const QString& folder, QWidget* parent) : QWidget(parent, Qt::Window), folder_(folder) {
  setObjectName("Aide");
  setWindowTitle(QStringLiteral("Sonavel - Aide"));
  setProperty("helpContext", 1000);

  Browser = new QTextBrowser(this);
  Browser->setObjectName("Browser");
  Browser->setOpenExternalLinks(true);
  Browser->setSearchPaths({folder_});

  auto button = [this](const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
  };
  QPushButton* contents = button("Sommaire", "&Sommaire");
  QPushButton* index = button("Index", "&Index");
  QPushButton* back = button("Precedent", "&Précédent");
  QPushButton* forward = button("Suivant", "Sui&vant");
  back->setEnabled(false);
  forward->setEnabled(false);
  connect(contents, &QPushButton::clicked, this, [this] { ShowTopic(1000); });
  connect(index, &QPushButton::clicked, this, [this] { ShowTopic(0); });
  connect(back, &QPushButton::clicked, Browser, &QTextBrowser::backward);
  connect(forward, &QPushButton::clicked, Browser, &QTextBrowser::forward);

  connect(Browser, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
  connect(Browser, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
  connect(Browser, &QTextBrowser::sourceChanged, this, [this](const QUrl& url) {
    const QString title = Browser->documentTitle();
    setWindowTitle(title.isEmpty() ? QStringLiteral("Sonavel - Aide") : title);
    // The topic follows the links the reader takes.
    bool number = false;
    const int page = QFileInfo(url.path()).completeBaseName().toInt(&number);
    if (number) topic_ = page;
    else if (QFileInfo(url.path()).fileName() == HelpPage(0)) topic_ = 0;
  });

  auto* bar = new QHBoxLayout;
  bar->addWidget(contents);
  bar->addWidget(index);
  bar->addSpacing(12);
  bar->addWidget(back);
  bar->addWidget(forward);
  bar->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addLayout(bar);
  layout->addWidget(Browser, 1);
  resize(720, 600);
}

void THelpWindow::ShowTopic(int topic) {
  topic_ = topic;
  const QString page = QDir(folder_).filePath(HelpPage(topic));
  if (QFileInfo::exists(page)) {
    Browser->setSource(QUrl::fromLocalFile(page));
  } else {
    Browser->setHtml(QStringLiteral("<p>L'aide est introuvable : %1</p>").arg(page.toHtmlEscaped()));
    setWindowTitle(QStringLiteral("Sonavel - Aide"));
  }
  show();
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

void THelpWindow::keyPressEvent(QKeyEvent* event) {
  // Escape closes it, as it closes a dialog.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace sonavel
