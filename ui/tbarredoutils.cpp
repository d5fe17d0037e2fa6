#include "ui/tbarredoutils.h"

#include <QCloseEvent>
#include <QIcon>

// The pictures are compiled into the library; a static library needs its resources named.
static void InitToolbarPictures() { Q_INIT_RESOURCE(icons); }

namespace sonavel {
namespace {
constexpr int ButtonSize = 20;
constexpr int PictureSize = 16;
}  // namespace

TBarreDOutils::TBarreDOutils(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
  InitToolbarPictures();
  setObjectName("BarreDOutils");
  // The caption is a single letter: the tool window's title bar is narrow.
  setWindowTitle(QStringLiteral("E"));
  setProperty("helpContext", 1000);
  setFixedSize(7 * ButtonSize, 2 * ButtonSize);

  // Seven columns of 20 pixels, two rows; the last three columns are the arrow cluster.
  octaveUpButton = Button("SpeeBOctavePlus", 0, 0);
  octaveUpButton->setToolTip(QStringLiteral("hausser d'une octave"));
  octaveUpButton->setStatusTip(octaveUpButton->toolTip());
  octaveDownButton = Button("BOctaveMoins", 0, 1);
  noteUpButton = Button("BNotePlus", 1, 0);
  noteDownButton = Button("BNoteMoins", 1, 1);
  sharpButton = Button("BDieze", 2, 0);
  flatButton = Button("BBMol", 2, 1);
  commaUpButton = Button("BCommaPlus", 3, 0);
  commaDownButton = Button("BCommaMoins", 3, 1);
  columnLeftButton = Button("BColGauche", 4, 1);
  voiceUpButton = Button("BVoixSup", 5, 0);
  voiceDownButton = Button("BVoixInf", 5, 1);
  columnRightButton = Button("BColDroite", 6, 1);
}

QToolButton* TBarreDOutils::Button(const char* name, int x, int y) {
  auto* button = new QToolButton(this);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(x * ButtonSize, y * ButtonSize, ButtonSize, ButtonSize);
  button->setIconSize(QSize(PictureSize, PictureSize));
  button->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QString::fromLatin1(name))));
  button->setAutoRaise(true);
  // The grid keeps the keyboard focus.
  button->setFocusPolicy(Qt::NoFocus);
  button->setProperty("helpContext", 1013);
  return button;
}

void TBarreDOutils::ShowToolbar() {
  if (!placed_) {
    placed_ = true;
    // At the top right of the main window, clear of the tablature windows that open at its left.
    if (const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr) {
      const QRect frame = owner->frameGeometry();
      adjustSize();
      move(frame.right() - frameGeometry().width() - 24, frame.top() + 64);
    } else {
      move(423, 289);
    }
  }
  show();
  raise();
}

bool TBarreDOutils::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) emit Activated();
  return QWidget::event(event);
}

void TBarreDOutils::closeEvent(QCloseEvent* event) {
  event->accept();
  hide();
  emit Closed();
}

}  // namespace sonavel
