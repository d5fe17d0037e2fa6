// The PNG images of the pictures: drawn by Qt, so only where the tool is built with it.
#pragma once
#include <string>

#include "plot/lattice_scene.h"
#include "plot/pitch_picture.h"

namespace sonavel::cli {

bool PngAvailable();
// Write the picture as a PNG image through the atomic writer; 0, or the errno of the failed step
// (EIO when the image could not be made).
int WritePitchPng(const PitchPicture& picture, const std::string& path);
int WriteLatticePng(const LatticeScene& scene, const std::string& path);

}  // namespace sonavel::cli
