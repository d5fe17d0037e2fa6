// The just-intonation lattice: a pitch class as a point on the plane of fifths (across) and major
// thirds (up). Octaves do not move a point, so every octave of a note shares it.
#pragma once
#include <compare>
#include <cstdint>
#include <string>

#include "notation/exact_pitch.h"

namespace sonavel {

struct LatticePoint {
  // Steps along the chain of fifths from C (G is 1, F is -1, E is 4), plus 4 per syntonic comma.
  std::int64_t Fifths = 0;
  // Major thirds: minus the commas, so that E-1 (the just third 5/4 above C) is one step up.
  std::int64_t Thirds = 0;
  auto operator<=>(const LatticePoint&) const = default;
};

// C, E-1 and G are (0,0), (0,1) and (1,0); the Pythagorean E is (4,0); a comma is the step (4,-1).
LatticePoint LatticePosition(const ExactPitch& pitch);

// The pitch class of a point as the notation writes it, without octave: "C", "E-1", "F#", "Bb+2".
std::string LatticeName(const LatticePoint& point);

}  // namespace sonavel
