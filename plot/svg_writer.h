// The pitch picture as an SVG document, openable in any browser. Every note is one element that
// carries its voice, its column (both from 1) and its cents above C0, so that a program can check it.
#pragma once
#include <string>
#include <string_view>

#include "plot/lattice_scene.h"
#include "plot/pitch_picture.h"
#include "plot/pitch_scene.h"

namespace sonavel {

// Beats and cents to pixels on the page.
inline constexpr double SvgPixelsPerBeat = 40.0;
inline constexpr double SvgPixelsPerCent = 0.16;

std::string PitchSvg(const PitchPicture& picture, const PitchScene& scene, std::string_view title);

// The lattice of one column; `title` names it.
std::string LatticeSvg(const LatticeScene& scene, std::string_view title);

// Text and attribute values with &, <, >, " and ' escaped.
std::string XmlEscaped(std::string_view text);

}  // namespace sonavel
