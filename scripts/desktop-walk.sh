#!/usr/bin/env bash
# A user's walk through the desktop program on a real desktop (a window manager, real keyboard focus),
# to be run under a virtual one:
#   with-desktop scripts/desktop-walk.sh [SCREENSHOT_FOLDER]
# It opens a copy of the just scale, types " Valse Triste" at the end of the measure line, then
# Ctrl+A and "41" into the instrument field, saves with Ctrl+E, and checks the saved file: exactly
# that measure text, instrument 41, and the grid as it was. Screenshots of each step go to the folder
# (/tmp/sonavel-walk by default). Exits 1 when the file is not as typed. SONAVEL_WALK_PROGRAM names
# another build of the program to walk through (an older one, to see the difference).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
shots=${1:-/tmp/sonavel-walk}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$shots"
# Settings of its own: the user's are neither read nor written.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
export SONAVEL_MIDI_OUT=recording
cp "$here/examples/gamme-juste.snv" "$work/valse.snv"
cli="$here/build/app/sonavel-cli"
"$cli" dump "$work/valse.snv" > "$work/before.json"

"${SONAVEL_WALK_PROGRAM:-$here/build/app/sonavel}" "$work/valse.snv" &
program=$!
sleep 6
window=$(xdotool getactivewindow)
/usr/bin/import -window root "$shots/1-opened.png"

# The places of the measure line and of the instrument field, from the frame's place (the program
# starts at its default place and size with settings of its own).
eval "$(xdotool getwindowgeometry --shell "$window")"
click() { xdotool mousemove --sync "$1" "$2" click 1; sleep 0.5; }
click $((X + 358)) $((Y + 33))
xdotool key End
xdotool type --delay 60 " Valse Triste"
sleep 0.5
/usr/bin/import -window root "$shots/2-measure-typed.png"

click $((X + 386)) $((Y + 569))
xdotool key ctrl+a
xdotool type --delay 60 "41"
sleep 0.5
/usr/bin/import -window root "$shots/3-instrument-typed.png"

# Back to the grid (in a text field Ctrl+E moves to the end of the line), then save.
click $((X + 77)) $((Y + 80))
xdotool key ctrl+e
sleep 1
/usr/bin/import -window root "$shots/4-saved.png"
kill "$program" 2>/dev/null || true
wait "$program" 2>/dev/null || true

"$cli" dump "$work/valse.snv" > "$work/after.json"
caption=$(grep -o '<CAPTION[^>]*>[^<]*' "$work/valse.snv" | sed 's/.*>//')
instrument=$(grep -o '<DT>Instrument<DD>[0-9]*' "$work/valse.snv" | sed 's/.*>//')
status=0
[ "$caption" = "4/4 Valse Triste" ] || { echo "measure line: « $caption »" >&2; status=1; }
[ "$instrument" = "41" ] || { echo "instrument: $instrument" >&2; status=1; }
python3 - "$work/before.json" "$work/after.json" <<'PY' || status=1
import json, sys
before, after = (json.load(open(path)) for path in sys.argv[1:3])
grid = lambda d: (d["durations"], [c["text"] for c in d["cells"]])
if grid(before) != grid(after):
    sys.exit("the grid changed")
PY
[ $status -eq 0 ] && echo "measure « $caption », instrument $instrument, grid unchanged"
exit $status
