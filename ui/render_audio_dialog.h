// The progress of an audio rendering, with its Cancel button. The rendering runs on a thread of its
// own, so that the dialog stays alive while the instrument is measured or a long piece renders.
#pragma once
#include <QProgressDialog>
#include <exception>

#include "consort/memory_grid.h"
#include "consort/render_tablature.h"

namespace sonavel {

class FluidWavRenderer;

class RenderAudioDialog : public QProgressDialog {
  Q_OBJECT
 public:
  // measuring: the rendering starts by measuring the tuning of the instrument (program 0..127).
  RenderAudioDialog(bool measuring, int program, QWidget* parent);

  struct Outcome {
    bool Finished = false;   // the whole tablature was rendered
    bool Cancelled = false;  // the user cancelled
    std::exception_ptr Failure;
  };
  // Renders texts into synth as settings say, showing the progress, and hides the dialog at the end.
  Outcome Run(const MemoryGrid& texts, const RenderSettings& settings, FluidWavRenderer& synth);
};

}  // namespace sonavel
