// A tablature file opened as the desktop program opens it, without windows and without sound:
// the grid in memory, the MIDI output recorded, the timer only remembered.
#pragma once
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>

#include "app/cli/stream_prompts.h"
#include "consort/consort.h"
#include "consort/playback_timer.h"
#include "midi/tmidi.h"
#include "notation/memory_grid.h"
#include "tabfile/reader_host.h"

namespace sonavel::cli {

class LoadedTablature {
 public:
  // Reads the file. The signature question is answered Oui, and `err` is told so. A file without a
  // tempo line plays at the tempo bar's initial position; without an instrument line, instrument 0.
  // Throws TabFileError when the file cannot be read, or holds no table at all (an empty file, a
  // page of something else).
  LoadedTablature(const std::filesystem::path& path, std::ostream& err);
  // The same, with the model sounding on midi and timed by timer, both of which outlive it.
  LoadedTablature(const std::filesystem::path& path, std::ostream& err, TMidi& midi, PlaybackTimer& timer);
  ~LoadedTablature();

  MemoryGrid Grid;
  int TempoPosition;
  int Instrument;
  std::string MeasureText;  // the caption as read, verbatim

  TConsort& Consort() { return *consort_; }

 private:
  void Read(const std::filesystem::path& path, TMidi& midi, PlaybackTimer& timer);

  std::unique_ptr<StreamPrompts> answers_;
  std::unique_ptr<TMidi> ownMidi_;  // recorded, when no output is given
  ManualTimer ownTimer_;
  std::unique_ptr<TConsort> consort_;
};

}  // namespace sonavel::cli
