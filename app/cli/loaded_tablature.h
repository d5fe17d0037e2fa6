// A tablature file opened as the desktop program opens it, without windows and without sound:
// the grid in memory, the MIDI output recorded, the timer only remembered.
#pragma once
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>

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
  // Throws TabFileError when the file cannot be read.
  LoadedTablature(const std::filesystem::path& path, std::ostream& err);
  ~LoadedTablature();

  MemoryGrid Grid;
  int TempoPosition;
  int Instrument;
  std::string MeasureText;  // the caption as read, verbatim

  TConsort& Consort() { return *consort_; }

 private:
  class Answers;
  std::unique_ptr<Answers> answers_;
  TMidi midi_;
  ManualTimer timer_;
  std::unique_ptr<TConsort> consort_;
};

}  // namespace sonavel::cli
