// The tool built without Qt writes no image.
#include <cerrno>

#include "app/cli/plot_image.h"

namespace sonavel::cli {

bool PngAvailable() { return false; }
Outcome WritePitchPng(const PitchPicture&, const std::string& path) { return CreateFailed(path, ENOTSUP); }
Outcome WriteLatticePng(const LatticeScene&, const std::string& path) { return CreateFailed(path, ENOTSUP); }

}  // namespace sonavel::cli
