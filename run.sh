#!/usr/bin/env bash
# Builds Sonavel if needed and starts it with an example tablature (or the files given).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/scripts/build.sh"
build=${SONAVEL_BUILD_DIR:-$here/build}
if [ -x "$build/app/sonavel" ]; then
  if [ $# -eq 0 ]; then set -- "$here/examples/gamme-juste.snv"; fi
  exec "$build/app/sonavel" "$@"
fi
# Without the desktop program, show what the core makes of an example.
if [ -x "$build/app/sonavel-cli" ]; then
  exec "$build/app/sonavel-cli" dump "${1:-$here/examples/gamme-juste.snv}"
fi
echo "Sonavel's core is built in $build; the program itself is not there yet."
