// The pitch pane and the lattice with a large tablature: 16 voices x 20,000 columns. Prints what the
// pane adds to scrolling the grid page by page and to the highlight of a played column, what building
// the picture costs, and the command line's SVG of the whole piece, on Qt's offscreen platform.
// Times are the process's CPU time, so that other work on a shared machine does not blur them.
// Figures only: it never fails on time.
#include <QAction>
#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

#include "bench/large_tablature.h"
#include "consort/consort.h"
#include "midi/recording_backend.h"
#include "midi/tmidi.h"
#include "plot/pitch_picture.h"
#include "plot/pitch_scene.h"
#include "plot/svg_writer.h"
#include "ui/file_dialogs.h"
#include "ui/pitch_pane.h"
#include "ui/tfgrille.h"
#include "ui/tfinterface.h"

namespace {

using sonavel::bench::LargeColumns;
using sonavel::bench::LargeVoices;

// A stopwatch of the process's CPU time.
class CpuTimer {
 public:
  CpuTimer() { restart(); }
  void start() { restart(); }
  void restart() { start_ = Now(); }
  double Ms() const { return (Now() - start_) * 1e3; }

 private:
  static double Now() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  }
  double start_ = 0.0;
};

double Ms(const CpuTimer& t) { return t.Ms(); }

// The mean time of scrolling one page and painting what shows, over `pages` pages.
template <typename Paint>
double ScrollPages(QScrollBar* bar, int pages, Paint paint) {
  bar->setValue(0);
  QCoreApplication::processEvents();
  CpuTimer timer;
  timer.start();
  for (int i = 0; i < pages; ++i) {
    bar->setValue(bar->value() + bar->pageStep());
    paint();
  }
  return Ms(timer) / pages;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  const QString path = dir.filePath("large.snv");
  sonavel::bench::WriteLargeTablature(path.toStdString());
  sonavel::TMidi midi(std::make_unique<sonavel::RecordingBackend>());
  midi.OpenDevice();
  sonavel::ScriptedPrompts prompts;
  sonavel::ScriptedFileDialogs dialogs;
  sonavel::TFInterface main(midi, prompts, dialogs, dir.path());
  main.resize(1280, 800);
  main.show();
  main.SetOpenDialogFileName(path);
  main.openTablature(false);
  QCoreApplication::processEvents();
  sonavel::TFGrille* window = main.ActiveTablatureWindow();
  if (!window || window->Grid()->ColCount() != LargeColumns) {
    std::fprintf(stderr, "the tablature did not open whole\n");
    return 1;
  }
  window->parentWidget()->showMaximized();
  QCoreApplication::processEvents();
  QScrollBar* bar = window->Grid()->horizontalScrollBar();
  auto paintGrid = [&] { window->Grid()->viewport()->repaint(); };
  const int pages = 200;
  const double gridOnly = ScrollPages(bar, pages, paintGrid);

  CpuTimer timer;
  timer.start();
  main.findChild<QAction*>("hauteursexactes1")->trigger();  // shows the pane, which builds its picture
  QCoreApplication::processEvents();
  const double showMs = Ms(timer);
  sonavel::PitchPane& pane = *window->findChild<sonavel::PitchPane*>("PitchPane");

  timer.restart();
  pane.Rebuild();
  const double rebuildMs = Ms(timer);

  // The same grid, as tall as it is beside the pane, alone and then with the views.
  const double gridBesidePane = ScrollPages(bar, pages, paintGrid);
  const double paneOnly = ScrollPages(bar, pages, [&] { pane.pitchView->repaint(); });
  const double withPane = ScrollPages(bar, pages, [&] {
    paintGrid();
    pane.pitchView->repaint();
    pane.latticeView->repaint();
  });

  // Painting alone, where the page is: what each view costs to draw.
  auto meanPaint = [&](auto paint) {
    timer.restart();
    for (int i = 0; i < pages; ++i) paint();
    return Ms(timer) / pages;
  };
  const double gridPaint = meanPaint(paintGrid);
  const double pitchPaint = meanPaint([&] { pane.pitchView->repaint(); });
  const double latticePaint = meanPaint([&] { pane.latticeView->repaint(); });

  // The highlight of a played column, with the pane following the cursor.
  window->Grid()->SetCursor(LargeColumns / 2, 1);
  QCoreApplication::processEvents();
  timer.restart();
  const int columns = 200;
  for (int i = 0; i < columns; ++i) {
    window->Consort()->Select(-1, LargeColumns / 2 + i % 8);
    window->Grid()->PaintCursorColumnNow();  // what the playback asks of the window
    pane.pitchView->repaint(pane.pitchView->ColumnRect(LargeColumns / 2 + i % 8));
  }
  const double highlightMs = Ms(timer) / columns;

  // The command line's picture of the whole piece.
  timer.restart();
  const sonavel::PitchPicture picture = sonavel::BuildPitchPicture(*window->Grid(), {});
  const double pictureMs = Ms(timer);
  timer.restart();
  const std::string svg = sonavel::PitchSvg(
      picture, sonavel::PageScene(picture, sonavel::SvgPixelsPerBeat, sonavel::SvgPixelsPerCent), "large");
  const double svgMs = Ms(timer);

  std::printf("pitch_view_bench: %d voices x %d columns, %zu notes drawn\n", LargeVoices, LargeColumns,
              pane.pitchView->Picture().Marks.size());
  std::printf("  show the pane (build, lay out, paint)     %8.1f ms\n", showMs);
  std::printf("  rebuild the picture after a change        %8.1f ms\n", rebuildMs);
  std::printf("  scroll one page, grid of the whole window %8.2f ms (mean of %d)\n", gridOnly, pages);
  std::printf("  scroll one page, grid beside the pane     %8.2f ms (mean of %d)\n", gridBesidePane, pages);
  std::printf("  scroll one page, pitch view alone         %8.2f ms (mean of %d)\n", paneOnly, pages);
  std::printf("  scroll one page, grid, pane and lattice   %8.2f ms (mean of %d)\n", withPane, pages);
  std::printf("  repaint: grid %.2f ms, pitch view %.2f ms, lattice %.2f ms (means of %d)\n", gridPaint,
              pitchPaint, latticePaint, pages);
  std::printf("  highlight of a played column, with pane   %8.3f ms (mean of %d)\n", highlightMs, columns);
  std::printf("  plot: picture %.1f ms, SVG %.1f ms, %.1f MB\n", pictureMs, svgMs,
              static_cast<double>(svg.size()) / 1e6);
  window->Consort()->MarkSaved();
  return 0;
}
