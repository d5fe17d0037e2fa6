// render_icon SOURCE.svg OUTPUT.png SIZE: renders the program's icon at one of the sizes a desktop
// asks for, through Qt's SVG image plugin, when the program is built.
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSize>

#include <cstdio>

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  bool sizeOk = false;
  const int size = args.size() == 4 ? args[3].toInt(&sizeOk) : 0;
  if (!sizeOk || size < 1 || size > 4096) {
    std::fprintf(stderr, "Usage : render_icon SOURCE.svg SORTIE.png TAILLE\n");
    return 2;
  }
  QImageReader reader(args[1], "svg");
  reader.setScaledSize(QSize(size, size));
  QImage image = reader.read();
  if (image.isNull()) {
    std::fprintf(stderr, "render_icon : %s ne peut être lu (%s) ; le greffon SVG de Qt (libqt6svg6) est-il installé ?\n",
                 qPrintable(args[1]), qPrintable(reader.errorString()));
    return 1;
  }
  image = image.convertToFormat(QImage::Format_ARGB32);
  QImageWriter writer(args[2], "png");
  if (!writer.write(image)) {
    std::fprintf(stderr, "render_icon : %s ne peut être écrit (%s)\n", qPrintable(args[2]),
                 qPrintable(writer.errorString()));
    return 1;
  }
  return 0;
}
