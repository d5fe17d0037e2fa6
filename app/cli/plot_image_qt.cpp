// The PNG images, painted off screen: the tool needs no display, only Qt's fonts.
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "app/cli/plot_image.h"
#include "files/atomic_file.h"
#include "plot/svg_writer.h"
#include "ui/lattice_painter.h"
#include "ui/pitch_painter.h"

namespace sonavel::cli {
namespace {

// An image wider than this would take hundreds of megabytes: a long piece is squeezed into it.
constexpr double MaxImageWidth = 16000.0;

// Qt's own notes (a missing runtime folder, font fallbacks) are no concern of the user of a batch
// tool, whose error output is for its own French messages.
void QuietQt(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
}

Outcome WritePng(double width, double height, const std::function<void(QPainter&)>& paint, const std::string& path) {
  std::unique_ptr<QGuiApplication> app;
  if (!QGuiApplication::instance()) {
    // A batch tool paints off screen, whatever display the session has.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(QuietQt);
    static int argc = 1;
    static char name[] = "sonavel-cli";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QGuiApplication>(argc, argv);
  }
  QImage image(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)), QImage::Format_RGB32);
  if (image.isNull()) return CreateFailed(path, ENOMEM);
  {
    QPainter painter(&image);
    paint(painter);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return CreateFailed(path, EIO);
  return WriteWholeFile(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace

bool PngAvailable() { return true; }

Outcome WritePitchPng(const PitchPicture& picture, const std::string& path) {
  const double beats = picture.ColumnStarts.back();
  const double room = MaxImageWidth - SceneNamesWidth - SceneMargin;
  const double pixelsPerBeat = beats > 0.0 ? std::min(SvgPixelsPerBeat, room / beats) : SvgPixelsPerBeat;
  const PitchScene scene = PageScene(picture, pixelsPerBeat, SvgPixelsPerCent);
  return WritePng(
      scene.Width, scene.Height, [&](QPainter& painter) { PaintPitchScene(painter, picture, scene); }, path);
}

Outcome WriteLatticePng(const LatticeScene& scene, const std::string& path) {
  return WritePng(
      scene.Width, scene.Height, [&](QPainter& painter) { PaintLatticeScene(painter, scene); }, path);
}

}  // namespace sonavel::cli
