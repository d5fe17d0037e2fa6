// Reading and writing tablature files, as the desktop program's commands need them.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "notation/grid.h"
#include "notation/prompts.h"

namespace sonavel {

// What the reader does with the parts of the file besides the grid.
struct ReadHooks {
  std::function<void(int)> SetTempo;               // tempo bar position
  std::function<void(int)> SetInstrument;          // instrument number
  std::function<void(const std::string&)> SetMeasure;  // measure line
  std::function<void(double)> Progress;            // share of the text read, 0 to 1
};

// The whole file as text; CommandError "Ne peut ouvrir le fichier ..." when it cannot be read.
std::string LoadTablatureText(const std::string& path);
// Fills the grid from a tablature file's text; false when the user declined at the signature
// question.
bool ReadTablatureText(const std::string& text, TabGrid& grid, const ReadHooks& hooks, Prompts& prompts);
// The lines of the file for a grid, its caption, its tempo bar position and its instrument.
std::vector<std::string> BuildTablatureLines(const TabGrid& grid, const std::string& caption, int tempo,
                                             int instrument);
// Writes the lines (CR LF after each) through a temporary file renamed over the target, so that a
// failed save leaves the previous file whole; CommandError "Ne peut créer le fichier ..." otherwise.
void WriteTablatureFile(const std::string& path, const std::vector<std::string>& lines);

}  // namespace sonavel
