// The tool built without Qt writes no image.
#include <cerrno>

#include "app/cli/plot_image.h"

namespace sonavel::cli {

bool PngAvailable() { return false; }
int WritePitchPng(const PitchPicture&, const std::string&) { return ENOTSUP; }
int WriteLatticePng(const LatticeScene&, const std::string&) { return ENOTSUP; }

}  // namespace sonavel::cli
