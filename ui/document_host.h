// What a tablature window asks of the frame that holds it: the output, the clock, the questions and
// the file dialogs that every window shares, and the transport bar, which shows the settings of the
// active tablature.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "consort/playback_timer.h"

namespace sonavel {

class TMidi;
class OfflineFileSynth;
class Prompts;
class FileDialogs;
class TFGrille;
struct SonavelSettings;

class DocumentHost : public PlaybackHost {
 public:
  virtual TMidi& Midi() = 0;
  virtual PlaybackTimer& Timer() = 0;
  virtual Prompts& UserPrompts() = 0;
  virtual FileDialogs& Dialogs() = 0;
  // The settings of this run (the soundfont and its calibration for the audio rendering).
  virtual const SonavelSettings& Settings() const = 0;
  // Runs a command; an error it raises is shown with its text and the program goes on.
  virtual void RunCommand(const std::function<void()>& command) = 0;
  // The synthesizer an audio rendering into path renders with (the settings' soundfont and
  // calibration). It may refuse at once: Ok() is then false and Error() says why.
  virtual std::unique_ptr<OfflineFileSynth> MakeRenderer(const std::string& path) = 0;
  // The glissando step the transport bar shows, in cents; the active tablature takes it too.
  virtual double ShownGlissStep() = 0;
  // The instrument the transport bar shows.
  virtual int ShownInstrument() const = 0;
  // The transport bar takes a window's own settings: a new model starts in just intonation; a
  // window that comes back to the front has its own tempo and instrument shown again.
  virtual void ShowTablatureSettings(TFGrille& window, bool newModel) = 0;
  // The parts of a window the user gave the lattice and the pitch view (thousandths), which the
  // windows opened later take and the settings keep.
  virtual void RememberViewShares(int lattice, int pitch) = 0;
};

}  // namespace sonavel
