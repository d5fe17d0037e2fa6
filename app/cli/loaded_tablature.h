// A tablature file opened as the desktop program opens it, without windows: the grid in memory, and
// a model that sounds only when it is given an output and a timer.
#pragma once
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <string>

#include "app/cli/stream_prompts.h"
#include "consort/consort.h"
#include "consort/memory_grid.h"

namespace sonavel {
class TMidi;
class PlaybackTimer;
}  // namespace sonavel

namespace sonavel::cli {

class LoadedTablature {
 public:
  // Reads the file. The signature question is answered Oui, and `err` is told so. A file without a
  // tempo line plays at the tempo bar's initial position; without an instrument line, instrument 0.
  // Throws TabFileError when the file cannot be read.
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
  void Read(const std::filesystem::path& path);

  std::unique_ptr<StreamPrompts> answers_;
  std::unique_ptr<TConsort> consort_;
};

}  // namespace sonavel::cli
