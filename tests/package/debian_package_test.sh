#!/usr/bin/env bash
# debian_package_test.sh BUILD_DIR VERSION
# Builds the Debian package from the build folder as `cmake --build build --target package` does,
# into a folder of its own, and checks what a Debian system expects of it.
set -u
export LC_ALL=C
build=$1 version=$2
failures=0
fail() { echo "ÉCHEC : $*"; failures=$((failures + 1)); }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "ÉCHEC : cpack"
  exit 1
fi
deb=$(ls "$work"/sonavel_"$version"_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { ls "$work"; echo "ÉCHEC : pas de sonavel_${version}_ARCH.deb"; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = sonavel ] || fail "Package : $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version : $(field Version)"
[ "$(field Section)" = sound ] || fail "Section : $(field Section)"
[ -n "$(field Maintainer)" ] || fail "pas de Maintainer"
[ "$(field Description | wc -l)" -gt 3 ] || fail "description longue absente"
depends=$(field Depends)
# Found by dpkg-shlibdeps, then the ones loaded at run time.
for package in libc6 libqt6widgets6 libfluidsynth3 libqt6svg6 qt6-qpa-plugins fluid-soundfont-gm \
               qt6-translations-l10n; do
  grep -qE "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends sans $package : $depends"
done

listing=$(dpkg-deb -c "$deb")
files=$(awk '{print $6}' <<<"$listing" | sed 's|^\./|/|')
for path in /usr/bin/sonavel /usr/bin/sonavel-cli \
            /usr/share/man/man1/sonavel.1.gz /usr/share/man/man1/sonavel-cli.1.gz \
            /usr/share/doc/sonavel/copyright /usr/share/doc/sonavel/changelog.gz \
            /usr/share/applications/sonavel.desktop /usr/share/mime/packages/sonavel.xml \
            /usr/share/metainfo/org.sonavel.Sonavel.metainfo.xml \
            /usr/share/bash-completion/completions/sonavel-cli \
            /usr/share/icons/hicolor/scalable/apps/sonavel.svg \
            /usr/share/sonavel/help/index.html /usr/share/sonavel/GPL.txt \
            /usr/share/sonavel/examples/gamme-juste.snv; do
  grep -qxF "$path" <<<"$files" || fail "$path manque dans le paquet"
done
for size in 16 32 48 64 128 256; do
  grep -qxF "/usr/share/icons/hicolor/${size}x${size}/apps/sonavel.png" <<<"$files" || fail "icône ${size}x${size} absente"
done
outside=$(grep -v '^/usr' <<<"$files" | grep -vx '/')
[ -z "$outside" ] || fail "fichiers hors de /usr : $outside"
owners=$(awk '{print $2}' <<<"$listing" | sort -u)
[ "$owners" = root/root ] || fail "propriétaires : $owners"

root=$work/root
dpkg-deb -x "$deb" "$root"
for program in sonavel sonavel-cli; do
  readelf -S "$root/usr/bin/$program" | grep -qE '\.symtab|\.debug_info' && fail "$program n'est pas strippé"
done
# gzip -9n: no file name and no time inside, best compression (XFL 2).
for gz in "$root"/usr/share/man/man1/*.gz "$root/usr/share/doc/sonavel/changelog.gz"; do
  read -r id1 id2 method flags m1 m2 m3 m4 xfl _ < <(od -An -tu1 -N10 "$gz")
  [ "$flags" -eq 0 ] && [ "$m1$m2$m3$m4" = 0000 ] && [ "$xfl" -eq 2 ] || fail "$(basename "$gz") n'est pas compressé par gzip -9n"
done
zcat "$root/usr/share/doc/sonavel/changelog.gz" | head -1 | grep -qF "sonavel ($version)" || fail "changelog.gz ne commence pas par la version $version"
# Each PNG is drawn at its folder's size (width and height in the IHDR chunk).
for size in 16 32 48 64 128 256; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/sonavel.png"
  [ -f "$png" ] || continue
  read -r width height < <(od -An -tu4 --endian=big -j16 -N8 "$png")
  [ "$width" = "$size" ] && [ "$height" = "$size" ] || fail "icône ${size}x${size} de ${width}x${height}"
done
# The installed programs answer from the package's own files.
"$root/usr/bin/sonavel-cli" check "$root/usr/share/sonavel/examples/gamme-juste.snv" >/dev/null || fail "sonavel-cli check sur l'exemple installé"

[ "$failures" -eq 0 ] && echo "paquet $(basename "$deb") conforme"
exit $((failures > 0))
