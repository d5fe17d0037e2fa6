#!/usr/bin/env bash
# A regression run of the six fuzz targets: each on its corpus for a fixed time (60 s unless told),
# the corpus copied first so that what a run finds does not change the repository. Fails on the
# first target that crashes, hangs or runs out of memory; the input is left in the work folder.
#   fuzz/run.sh BUILD_DIR [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: fuzz/run.sh BUILD_DIR [SECONDS]}
seconds=${2:-60}
work="$here/fuzz/corpus-work"
rm -rf "$work"
mkdir -p "$work"
run() {
  local target=$1 max_len=$2
  shift 2
  mkdir -p "$work/$target"
  for seed in "$@"; do cp "$seed"/* "$work/$target/"; done
  echo "== $target: ${seconds} s"
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -max_len="$max_len" \
    -print_final_stats=1 -artifact_prefix="$work/$target-" "$work/$target" 2>"$work/$target.log" ||
    { tail -n 60 "$work/$target.log"; echo "$target failed: see $work"; exit 1; }
  grep -E '^stat::number_of_executed_units|^Done' "$work/$target.log" || true
}
run read_tablature_fuzz 65536 "$here/fuzz/corpus/read_tablature" "$here/tests/tabfile/hostile"
run cell_parse_fuzz 4096 "$here/fuzz/corpus/cell_parse"
run smf_reader_fuzz 8192 "$here/fuzz/corpus/smf_reader" "$here/tests/midi/corpus/valid" "$here/tests/midi/corpus/invalid"
run midi_import_fuzz 8192 "$here/fuzz/corpus/midi_import" "$here/tests/midi/corpus/valid" "$here/tests/midi/corpus/invalid"
run settings_fuzz 4096 "$here/fuzz/corpus/settings"
run calibration_cache_fuzz 16384 "$here/fuzz/corpus/calibration_cache"
rm -rf "$work"
