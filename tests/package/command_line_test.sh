#!/usr/bin/env bash
# command_line_test.sh SONAVEL SONAVEL_CLI VERSION
# The desktop program answers --help, --version and a wrong option in French, without a display and
# without opening anything; the batch tool answers --version.
set -u
desktop=$1 cli=$2 version=$3
failures=0
fail() { echo "ÉCHEC : $*"; failures=$((failures + 1)); }

# No display of any kind: a program that tried to open a window would abort here.
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LANG=C.UTF-8 "$@"; }

# case: arguments | expected status | stream (out/err) | text expected | text that must not appear
while IFS='|' read -r args status stream expected unexpected; do
  [ -n "$args" ] || continue
  out=$(mktemp) err=$(mktemp)
  # shellcheck disable=SC2086
  run "$desktop" $args >"$out" 2>"$err"
  got=$?
  text=$(cat "$([ "$stream" = out ] && echo "$out" || echo "$err")")
  [ "$got" -eq "$status" ] || fail "sonavel $args : statut $got au lieu de $status ($(cat "$err"))"
  grep -qF -- "$expected" <<<"$text" || fail "sonavel $args : « $expected » manque dans : $text"
  if [ -n "$unexpected" ] && grep -qF -- "$unexpected" <<<"$text"; then
    fail "sonavel $args : « $unexpected » ne devrait pas apparaître : $text"
  fi
  rm -f "$out" "$err"
done <<EOF_CASES
--help|0|out|--midi-out <NOM>|Displays
--help|0|out|Affiche la version|Usage: 
-h|0|out|[fichier]|
--help examples/absent.snv|0|out|Utilisation|
-platform offscreen --help|0|out|SONAVEL_MIDI_OUT|
--help-all|2|err|Option inconnue|
--version|0|out|sonavel $version|
-v|0|out|sonavel $version|
--inconnue|2|err|Option inconnue|
--midi-out|2|err|--midi-out|
EOF_CASES

cli_version=$("$cli" --version)
[ "$cli_version" = "sonavel-cli $version" ] || fail "sonavel-cli --version : « $cli_version »"

[ "$failures" -eq 0 ] && echo "lignes de commande en français"
exit $((failures > 0))
