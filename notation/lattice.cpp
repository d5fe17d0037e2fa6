#include "notation/lattice.h"

namespace sonavel {

// ExactPitch counts its powers of 3 from A, which is three fifths above C; its power of 5 is minus
// the commas already, since a comma is 3^4 / (2^4 x 5).
LatticePoint LatticePosition(const ExactPitch& pitch) { return {pitch.Three + 3, pitch.Five}; }

std::string LatticeName(const LatticePoint& point) {
  // Take the commas out and what is left is a place on the chain of fifths, F C G D A E B, each round
  // of seven one sharp higher.
  const std::int64_t commas = -point.Thirds;
  const std::int64_t fromF = point.Fifths - 4 * commas + 1;
  const std::int64_t round = fromF >= 0 ? fromF / 7 : -((-fromF + 6) / 7);
  std::string name(1, "FCGDAEB"[fromF - 7 * round]);
  name.append(static_cast<std::size_t>(round > 0 ? round : 0), '#');
  name.append(static_cast<std::size_t>(round < 0 ? -round : 0), 'b');
  if (commas != 0) name += (commas > 0 ? "+" : "") + std::to_string(commas);
  return name;
}

}  // namespace sonavel
