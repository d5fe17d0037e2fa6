#!/usr/bin/env bash
# man_pages_test.sh SONAVEL_CLI SONAVEL_CLI_PAGE [SONAVEL SONAVEL_PAGE]
# Every command of the batch tool's table (as its --help lists them) has its own subsection in the
# manual page, and every option that either program's --help lists is described there; both pages
# format without a warning.
set -u
cli=$1 cli_page=$2 desktop=${3:-} desktop_page=${4:-}
failures=0
fail() { echo "ÉCHEC : $*"; failures=$((failures + 1)); }

# An option --name appears in a page as \-\-name.
check_options() {
  local help=$1 page=$2 option
  for option in $(grep -o -- '--[a-z][a-z0-9-]*' <<<"$help" | sort -u); do
    grep -qF -- "\\-\\-${option#--}" "$page" || fail "$(basename "$page") ne décrit pas $option"
  done
}

cli_help=$("$cli" --help) || fail "sonavel-cli --help a échoué"
commands=$(sed -n 's/^  \([a-z][a-z0-9-]*\)\( .*\)\{0,1\}$/\1/p' <<<"$cli_help")
[ -n "$commands" ] || fail "aucune commande dans sonavel-cli --help"
for command in $commands; do
  grep -qE "^\.SS $command( |$)" "$cli_page" || fail "sonavel-cli.1 n'a pas de section pour la commande $command"
  check_options "$("$cli" "$command" --help)" "$cli_page"
done
check_options "$cli_help" "$cli_page"
grep -qF -- '\-\-version' "$cli_page" || fail "sonavel-cli.1 ne décrit pas --version"

pages=("$cli_page")
if [ -n "$desktop" ]; then
  desktop_help=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$desktop" --help) || fail "sonavel --help a échoué"
  check_options "$desktop_help" "$desktop_page"
  pages+=("$desktop_page")
fi

for page in "${pages[@]}"; do
  for section in NOM SYNOPSIS DESCRIPTION OPTIONS ENVIRONNEMENT FICHIERS '"CODE DE RETOUR"'; do
    grep -qx "\.SH $section" "$page" || fail "$(basename "$page") n'a pas de section $section"
  done
  warnings=$(LC_ALL=C.UTF-8 groff -k -man -Tutf8 -ww -z "$page" 2>&1)
  [ -z "$warnings" ] || fail "$(basename "$page") : $warnings"
done

[ "$failures" -eq 0 ] && echo "pages de manuel complètes"
exit $((failures > 0))
