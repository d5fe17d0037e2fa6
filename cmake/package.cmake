# The Debian package, built by CPack from the same install rules as `cmake --install`:
#   cmake --build build --target package   ->   build/sonavel_<version>_<arch>.deb
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sonavel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Sonavel maintainers")
set(SONAVEL_MAINTAINER "Sonavel maintainers <maintainers@users.noreply.c-seed-56b485ff.example>" CACHE STRING
    "The Debian package's maintainer")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SONAVEL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor and player of tablatures in just intonation")
# CPack indents the lines and writes an empty line as " .", as the control file wants.
set(CPACK_PACKAGE_DESCRIPTION [=[
Sonavel edits and plays polyphonic tablatures in just intonation. A
tablature is a grid: the first row holds each column's duration in
beats, every other row is a voice, and every cell a short note notation
with sharps, flats and corrections by syntonic commas.

Every pitch is computed exactly in cents and played through MIDI, one
channel per voice, each note bent to its exact pitch, by the embedded
FluidSynth synthesizer or any ALSA sequencer port. Tablatures are saved
as HTML tables; Standard MIDI Files are exported and imported. The
program speaks French.

The package also holds sonavel-cli, the batch tool that checks,
converts, plays and renders tablatures without a window.]=])
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${SONAVEL_HOMEPAGE}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

# The libraries the programs link come from dpkg-shlibdeps; these are loaded at run time, which it
# cannot see: the SVG icons, the platform plugins, the soundfont and Qt's French texts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, qt6-qpa-plugins, fluid-soundfont-gm, qt6-translations-l10n")

# Files and folders as Debian wants them whatever the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
