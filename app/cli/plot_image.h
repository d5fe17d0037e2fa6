// The PNG images of the pictures: drawn by Qt, so only where the tool is built with it.
#pragma once
#include <string>

#include "files/file_error.h"
#include "plot/lattice_scene.h"
#include "plot/pitch_picture.h"

namespace sonavel::cli {

bool PngAvailable();
// Write the picture as a PNG image through the atomic writer: done, or why not (EIO when the image
// could not be made).
Outcome WritePitchPng(const PitchPicture& picture, const std::string& path);
Outcome WriteLatticePng(const LatticeScene& scene, const std::string& path);

}  // namespace sonavel::cli
