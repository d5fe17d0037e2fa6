/*
 * Builds the About dialog: a raised panel with the program icon, the title, credit lines and two
 * version labels, above a read-only view of the license text and one button that accepts the
 * dialog. The license is read from the given folder or from an installed data folder beside it,
 * and a fixed explanatory text takes its place when no file can be opened.
 */
#include "ui/tfapropos.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace sonavel {

TFAPropos::TFAPropos(const QString& licenseFolder, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("A propos"));
  // The maximize button lets the window grow, and with it the license view that takes its spare
  // height.
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);

  auto* panel = new QFrame(this);
  panel->setFrameShape(QFrame::StyledPanel);
  panel->setFrameShadow(QFrame::Raised);
  auto* grid = new QGridLayout(panel);

  auto* title = new QLabel(QStringLiteral("Sonavel"), panel);
  QFont titleFont("Serif", 26);
  titleFont.setBold(true);
  titleFont.setItalic(true);
  title->setFont(titleFont);
  title->setStyleSheet("color: #c00000;");
  auto* icon = new QLabel(panel);
  const QIcon programIcon = QApplication::windowIcon();
  // With no application window icon set, a standard style icon takes its place; either is drawn at
  // 32 by 32 pixels.
  icon->setPixmap((programIcon.isNull() ? style()->standardIcon(QStyle::SP_MediaVolume) : programIcon).pixmap(32, 32));
  grid->addWidget(icon, 0, 0);
  grid->addWidget(title, 0, 1, 1, 2);

  auto credit = [panel](const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), panel);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
  };
  // Both version labels are created without text; they are public members, each placed in the
  // third column beside its credit.
  LVersionInterf = new QLabel(panel);
  LVersionMIDI = new QLabel(panel);
  grid->addWidget(credit("Étude théorique et historique : l'intonation juste"), 1, 0, 1, 2);
  grid->addWidget(credit("Interface de saisie et de lecture des tablatures"), 2, 0, 1, 2);
  grid->addWidget(LVersionInterf, 2, 2);
  grid->addWidget(credit("Programmation MIDI"), 3, 0, 1, 2);
  grid->addWidget(LVersionMIDI, 3, 2);
  auto* link = new QLabel(QStringLiteral("Logiciel libre sous licence GNU GPL version 3"), panel);
  link->setStyleSheet("color: blue;");
  grid->addWidget(link, 4, 0, 1, 3, Qt::AlignHCenter);

  licenseText = new QPlainTextEdit(this);
  licenseText->setObjectName("Memo1");
  licenseText->setReadOnly(true);
  licenseText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  licenseText->setBackgroundRole(QPalette::Button);
  // Beside the program, or where an installed program's data lives.
  const QString path = QDir(licenseFolder).filePath(QStringLiteral("GPL.txt"));
  // The installed copy is found relative to licenseFolder: one level up, then into share/sonavel.
  const QString installed = QDir(licenseFolder).filePath(QStringLiteral("../share/sonavel/GPL.txt"));
  // The local path is used when it exists, and also when the installed copy is missing as well, so
  // the failure text below names the local path; only a missing local file with an installed one
  // present reads the installed copy.
  QFile license(QFile::exists(path) || !QFile::exists(installed) ? path : installed);
  if (license.open(QIODevice::ReadOnly | QIODevice::Text)) {
    // The whole file is read and decoded as UTF-8.
    licenseText->setPlainText(QString::fromUtf8(license.readAll()));
  } else {
    licenseText->setPlainText(QStringLiteral("Le texte de la licence (GPL.txt) est introuvable dans le dossier "
                                       "du programme :\n%1\n\nSonavel est distribué sous la licence publique "
                                       "générale GNU, version 3 : https://www.gnu.org/licenses/gpl-3.0.html")
                            .arg(QDir::toNativeSeparators(path)));
  }

  auto* button = new QPushButton(QStringLiteral("Vu"), this);
  button->setObjectName("BitBtn1");
  button->setDefault(true);
  connect(button, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(panel);
  // Stretch factor 1: the license view takes all extra height, while the panel and the button keep
  // their size.
  layout->addWidget(licenseText, 1);
  layout->addWidget(button, 0, Qt::AlignHCenter);
  // The button has the first focus, so Enter or Space closes the dialog at once.
  button->setFocus();
  resize(535, 357);
}

}  // namespace sonavel
