#!/usr/bin/env bash
# Writes the example tablatures with sonavel-cli's own writer, from the tables below (one line per
# grid row, cells separated by tabs: the durations first, then one line per voice).
# Usage: examples/make-examples.sh [path/to/sonavel-cli]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cli=${1:-$here/../build/app/sonavel-cli}
T=$'\t'

table() { sed "s/ *| */$T/g; s/^ *//; s/ *$//"; }

# The just major scale over a held tonic: D is the major tone 9/8, E-1 the pure major third 5/4,
# A-1 the major sixth 5/3, B-1 the major seventh 15/8.
table <<'TAB' | "$cli" write "$here/gamme-juste.snv" --tempo 130 --instrument 20 --caption 4/4
1  | 1  | 1    | 1  | 1  | 1    | 1    | 2  | 1    | 1    | 1  | 1  | 1    | 1  | 3
C3 | D3 | E3-1 | F3 | G3 | A3-1 | B3-1 | C4 | B3-1 | A3-1 | G3 | F3 | E3-1 | D3 | C3
C2 | =  | =    | =  | =  | =    | =    | =  | =    | =    | =  | =  | =    | =  | =
TAB

# A four-voice cadence I - IV - V - I in C, every triad pure (4:5:6).
table <<'TAB' | "$cli" write "$here/cadence-parfaite.snv" --tempo 120 --instrument 20 --caption 4/4
1    | 1    | 1    | 1    | 1    | 3
G3   | A3-1 | B3-1 | C4   | B3-1 | C4
E3-1 | F3   | D3   | E3-1 | D3   | E3-1
C3   | =    | G2   | =    | =    | G2
C2   | F1   | G1   | C2   | G1   | C2
TAB

# The comma pump: C - F - Dm - G - C twice, each common tone held in its voice and every chord pure.
# Holding the common tones pulls the whole harmony down one syntonic comma (21.5 cents) per round;
# the last chord is the first one again, two commas higher than where the progression arrived.
# Played in Pythagorean mode (commas dropped) the drift disappears, and so does the purity.
table <<'TAB' | "$cli" write "$here/pompe-du-comma.snv" --tempo 120 --instrument 20 --caption 4/4
1    | 1    | 1    | 1    | 2    | 1    | 1    | 1    | 2    | 4
G3   | A3-1 | =    | B3-2 | C4-1 | =    | D4-2 | =    | E4-3 | E4-1
E3-1 | F3   | =    | G3-1 | =    | A3-2 | =    | B3-3 | C4-2 | C4
C3   | =    | D3-1 | =    | E3-2 | F3-1 | =    | G3-2 | =    | G3
C2   | F1   | D2-1 | G1-1 | C2-1 | F1-1 | D2-2 | G1-2 | C2-2 | C2
TAB

# Glides from the Pythagorean major third (81/64, harsh) to the pure one (5/4, one comma lower)
# in C, F, G and C: hear the beating of each chord die away as its third slides into place.
table <<'TAB' | "$cli" write "$here/glissandi.snv" --tempo 100 --instrument 53 --caption 4/4
2   | 2    | 2  | 2   | 2    | 2  | 2   | 2    | 2  | 2   | 2    | 4
C4  | =    | =  | C4  | =    | =  | D4  | =    | =  | C4  | =    | =
E3~ | E3-1 | =  | A3~ | A3-1 | =  | B2~ | B2-1 | =  | E3~ | E3-1 | =
G2  | =    | =  | C3  | =    | =  | G2  | =    | =  | G2  | =    | =
C2  | =    | =  | F1  | =    | =  | G1  | =    | =  | C2  | =    | =
TAB

for f in "$here"/*.snv; do "$cli" check "$f"; done
echo "examples written and checked"
