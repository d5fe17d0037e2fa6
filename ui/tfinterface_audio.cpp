// The MIDI menu's audio command: the active tablature rendered offline, as playback sounds it,
// through the embedded synthesizer into a WAV file.
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "consort/consort.h"
#include "consort/export_midi.h"
#include "consort/memory_grid.h"
#include "consort/render_tablature.h"
#include "midi/devices/fluidsynth/fluid_renderer.h"
#include "ui/save_rules.h"
#include "ui/tfgrille.h"
#include "ui/tfinterface.h"

namespace sonavel {
namespace {

constexpr int kProgressSteps = 1000;

// The file name with its extension (from its last ".") replaced, or added when it has none.
std::string WithWavExtension(const std::string& name) {
  const auto dot = name.rfind('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + ".wav";
}

// The texts of a tablature, copied so that the rendering thread never reads the widgets.
MemoryGrid CopyOfTexts(const TabGrid& source) {
  MemoryGrid copy(std::max(source.ColCount(), 1), std::max(source.RowCount(), 1));
  for (int r = 0; r < source.RowCount(); ++r)
    for (int c = 0; c < source.ColCount(); ++c) copy.SetCell(c, r, source.Cell(c, r));
  return copy;
}

// What the rendering thread and the dialog share.
struct RenderJob {
  std::atomic<int> Done{-1};  // thousandths rendered, -1 until the first report
  std::atomic<bool> Cancel{false};
};

}  // namespace

void TFInterface::renderAudio() {
  TFGrille* window = EditTarget();
  if (!window) return;
  TConsort& consort = *window->Consort;
  CommitCellEditor(*window->Grille);
  // The rendering plays the tablature from its start: playback stops first.
  if (Timer1.Active() || consort.Gliding()) consort.Stop();
  SpeedButtonInvisible->setChecked(true);

  const auto choice = dialogs_.AskSave({QString(), QString::fromStdString(window->Folder),
                                        QString::fromStdString(WithWavExtension(window->FileName)),
                                        {QStringLiteral("Fichiers audio WAV (*.wav)")}, 0});
  if (!choice) return;
  std::string path = QDir::fromNativeSeparators(choice->Path).toStdString();
  // The dialog's default extension.
  if (NamePart(path).find('.') == std::string::npos) path += ".wav";
  if (QFileInfo::exists(QString::fromStdString(path)) &&
      prompts_.Question(PromptKind::Confirmation, "Le fichier " + path + " existe déjà. Voulez-vous le remplacer ?",
                        Buttons::YesNo) != Answer::Yes) {
    return;
  }
  consort.CheckSyntax(false);
  if (!consort.SyntaxOk &&
      prompts_.Question(PromptKind::Confirmation, ExportFaultsQuestion, Buttons::YesNo) != Answer::Yes) {
    return;
  }

  // As the play button sounds it: the tablature's own tempo and instrument, the model's mode and
  // mutes, the glissando speed shown.
  NumEditGlissChange();
  RenderSettings settings;
  settings.BeatMs = consort.BeatMs > 0 ? consort.BeatMs : 10;
  settings.Instrument = window->Instrument;
  settings.Pythagorean = consort.Pythagorean;
  settings.Mute = consort.Mute;
  settings.GlissStep = glissStep_;
  const MemoryGrid texts = CopyOfTexts(consort.Grid);

  FluidWavRenderer::Options options;
  options.Calibration = settings_.Calibration;
  options.SoundFont = ChosenSoundFont({}, settings_.SoundFont);
  FluidWavRenderer synth(path, options);
  if (!synth.Ok()) {
    prompts_.Message(synth.Error());
    return;
  }

  // The rendering runs on a thread of its own, so that the dialog stays alive while the instrument
  // is measured or a long piece renders.
  RenderJob job;
  QEventLoop loop;
  const QString renderingText = QStringLiteral("Rendu audio…");
  const int program = std::clamp(settings.Instrument, 1, 128) - 1;
  QProgressDialog dialog(synth.NeedsMeasurement(program)
                             ? QStringLiteral("Mesure de l'accord de l'instrument %1…").arg(program + 1)
                             : renderingText,
                         QStringLiteral("Annuler"), 0, kProgressSteps, this);
  dialog.setObjectName(QStringLiteral("DRenduAudio"));
  dialog.setWindowTitle(QStringLiteral("Enregistrer en audio"));
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setMinimumDuration(0);
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  QObject::connect(&dialog, &QProgressDialog::canceled, &loop, [&] {
    job.Cancel = true;
    // The dialog has closed, but an instrument being measured finishes first (it is kept for the
    // next time): it stays up, modal, until the rendering thread has stopped.
    dialog.setLabelText(QStringLiteral("Annulation…"));
    QMetaObject::invokeMethod(&dialog, [&dialog] { dialog.show(); }, Qt::QueuedConnection);
  });
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
    if (dialog.wasCanceled()) {
      job.Cancel = true;
      return;
    }
    const int done = job.Done.load();
    if (done < 0) return;
    if (dialog.labelText() != renderingText) dialog.setLabelText(renderingText);
    dialog.setValue(done);
  });
  dialog.setValue(0);
  dialog.show();
  QCoreApplication::processEvents();
  if (dialog.wasCanceled()) job.Cancel = true;
  poll.start(50);

  bool finished = false;
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      finished = RenderTablature(texts, settings, synth, [&job](double share) {
        job.Done = static_cast<int>(share * kProgressSteps);
        return !job.Cancel.load();
      });
    } catch (...) {
      failure = std::current_exception();
    }
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  poll.stop();
  dialog.hide();

  if (failure || !finished || job.Cancel) {
    // Nothing of a stopped rendering is kept.
    synth.Abandon();
    if (failure) std::rethrow_exception(failure);
    // A rendering refused before it started (too long for a WAV file, a disk too small) says why.
    if (!job.Cancel && !synth.Ok()) prompts_.Message(synth.Error());
    return;
  }
  if (!synth.Finish()) {
    prompts_.Message(synth.Error());
    return;
  }
  // Said once, with the result: a soundfont whose measurements were not shipped, or unreadable ones.
  const std::string notice = synth.TakeNotice();
  prompts_.Message(path + " enregistré" + (notice.empty() ? std::string() : "\n" + notice));
}

}  // namespace sonavel
