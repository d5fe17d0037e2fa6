#include "ui/render_audio_dialog.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <thread>

#include "files/file_error.h"


namespace sonavel {
namespace {

constexpr int kProgressSteps = 1000;

const QString& RenderingText() {
  static const QString text = QStringLiteral("Rendu audio…");
  return text;
}

// What the rendering thread and the dialog share.
struct RenderJob {
  std::atomic<int> Done{-1};  // thousandths rendered, -1 until the first report
  std::atomic<bool> Cancel{false};
};

}  // namespace

RenderAudioDialog::RenderAudioDialog(bool measuring, int program, QWidget* parent)
    : QProgressDialog(measuring ? QStringLiteral("Mesure de l'accord de l'instrument %1…").arg(program + 1)
                                : RenderingText(),
                      QStringLiteral("Annuler"), 0, kProgressSteps, parent) {
  setObjectName(QStringLiteral("DRenduAudio"));
  setWindowTitle(QStringLiteral("Enregistrer en audio"));
  setWindowModality(Qt::ApplicationModal);
  setMinimumDuration(0);
  setAutoClose(false);
  setAutoReset(false);
}

RenderAudioDialog::Outcome RenderAudioDialog::Run(const MemoryGrid& texts, const RenderSettings& settings,
                                                  OfflineFileSynth& synth) {
  RenderJob job;
  QEventLoop loop;
  QObject::connect(this, &QProgressDialog::canceled, &loop, [&] {
    job.Cancel = true;
    // The dialog has closed, but an instrument being measured finishes first (it is kept for the
    // next time): it stays up, modal, until the rendering thread has stopped.
    setLabelText(QStringLiteral("Annulation…"));
    QMetaObject::invokeMethod(this, [this] { show(); }, Qt::QueuedConnection);
  });
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, this, [&] {
    if (wasCanceled()) {
      job.Cancel = true;
      return;
    }
    const int done = job.Done.load();
    if (done < 0) return;
    if (labelText() != RenderingText()) setLabelText(RenderingText());
    setValue(done);
  });
  setValue(0);
  show();
  QCoreApplication::processEvents();
  if (wasCanceled()) job.Cancel = true;
  poll.start(50);

  Outcome outcome;
  std::thread worker([&] {
    try {
      outcome.End = RenderTablatureToFile(
          texts, settings, synth, [&job] { return !job.Cancel.load(); },
          [&job](double share) {
            job.Done = static_cast<int>(share * kProgressSteps);
            return true;
          });
    } catch (const FileError& error) {
      // Nothing of a failed rendering is kept.
      synth.Abandon();
      outcome.Failure = error.Said();
    } catch (const std::exception& error) {
      synth.Abandon();
      outcome.Failure = Message{MessageId::Verbatim, {error.what()}};
    }
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  poll.stop();
  hide();
  return outcome;
}

}  // namespace sonavel
