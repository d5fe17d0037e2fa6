// The progress of an audio rendering, with its Cancel button. The rendering runs on a thread of its
// own, so that the dialog stays alive while the instrument is measured or a long piece renders.
#pragma once
#include <QProgressDialog>
#include <optional>

#include "consort/exports.h"
#include "consort/memory_grid.h"
#include "consort/render_tablature.h"
#include "files/message.h"

namespace sonavel {

class RenderAudioDialog : public QProgressDialog {
  Q_OBJECT
 public:
  // measuring: the rendering starts by measuring the tuning of the instrument (program 0..127).
  RenderAudioDialog(bool measuring, int program, QWidget* parent);

  struct Outcome {
    RenderEnd End = RenderEnd::Failed;
    // What an error raised by the rendering says, to be shown as any command's; the error itself
    // stays on the rendering's thread.
    std::optional<Message> Failure;
  };
  // Renders texts into the file of synth as settings say, showing the progress, and hides the
  // dialog at the end.
  Outcome Run(const MemoryGrid& texts, const RenderSettings& settings, OfflineFileSynth& synth);
};

}  // namespace sonavel
