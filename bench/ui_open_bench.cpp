// The desktop program with a large tablature: 16 voices x 20,000 columns. Prints how long opening the
// file takes (reading, the grid, the model), the first syntax check, a full repaint of the view and
// scrolling page by page, on Qt's offscreen platform. Figures only: it never fails on time.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScrollBar>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <string>

#include "bench/large_tablature.h"
#include "consort/consort.h"
#include "midi/recording_backend.h"
#include "midi/tmidi.h"
#include "ui/file_dialogs.h"
#include "ui/tfgrille.h"
#include "ui/tfinterface.h"

namespace {

constexpr int Voices = sonavel::bench::LargeVoices;
constexpr int Columns = sonavel::bench::LargeColumns;

double Ms(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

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
  main.show();
  QCoreApplication::processEvents();

  QElapsedTimer timer;
  timer.start();
  main.SetOpenDialogFileName(path);
  main.openTablature(false);
  QCoreApplication::processEvents();
  const double openMs = Ms(timer);
  sonavel::TFGrille* window = main.ActiveTablatureWindow();
  if (!window || window->Grid()->ColCount() != Columns || window->Grid()->RowCount() != Voices + 1) {
    std::fprintf(stderr, "the tablature did not open whole\n");
    return 1;
  }

  timer.restart();
  window->Consort()->CheckSyntax(false);
  const double checkMs = Ms(timer);

  timer.restart();
  window->Grid()->viewport()->repaint();
  const double paintMs = Ms(timer);

  QScrollBar* bar = window->Grid()->horizontalScrollBar();
  const int pages = 200;
  timer.restart();
  for (int i = 0; i < pages; ++i) {
    bar->setValue(bar->value() + bar->pageStep());
    window->Grid()->viewport()->repaint();
  }
  const double scrollMs = Ms(timer) / pages;

  timer.restart();
  window->Grid()->SetCursor(Columns - 1, Voices);
  window->Grid()->viewport()->repaint();
  const double jumpMs = Ms(timer);

  // What playing a column costs the window: the highlight painted before the notes sound.
  window->Grid()->SetCursor(Columns / 2, 1);
  QCoreApplication::processEvents();
  timer.restart();
  const int columns = 200;
  for (int i = 0; i < columns; ++i) {
    window->Consort()->Select(-1, Columns / 2 + i % 8);
    window->Grid()->PaintCursorColumnNow();  // what the playback asks of the window
  }
  const double highlightMs = Ms(timer) / columns;

  std::printf("ui_open_bench: %d voices x %d columns (%.1f MB)\n", Voices, Columns,
              static_cast<double>(QFileInfo(path).size()) / 1e6);
  std::printf("  open (read, fill, show)      %8.1f ms\n", openMs);
  std::printf("  first syntax check           %8.1f ms\n", checkMs);
  std::printf("  repaint of the visible grid  %8.2f ms\n", paintMs);
  std::printf("  scroll one page and repaint  %8.2f ms (mean of %d)\n", scrollMs, pages);
  std::printf("  jump to the last cell        %8.2f ms\n", jumpMs);
  std::printf("  highlight of a played column %8.3f ms (mean of %d)\n", highlightMs, columns);
  window->Consort()->MarkSaved();
  return 0;
}
