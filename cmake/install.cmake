# What `cmake --install` puts in place besides the programs (which their own folders install):
# the help, the licence, the icon, the desktop entry and the MIME type of tablature files.
# The help and the licence are also copied beside the programs in the build tree, so that a program
# run from the build folder finds them as an installed one does.
include(GNUInstallDirs)

set(SONAVEL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/sonavel)

# Help: <prefix>/share/sonavel/help, one HTML file per topic number.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/help/
        DESTINATION ${SONAVEL_DATA_DIR}/help
        FILES_MATCHING PATTERN "*.html" PATTERN "*.css" PATTERN "*.svg")

# The licence text shown by the About box.
install(FILES ${PROJECT_SOURCE_DIR}/GPL.txt DESTINATION ${SONAVEL_DATA_DIR})

# Example tablatures, which the help's practice topic uses.
if(EXISTS ${PROJECT_SOURCE_DIR}/examples)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
          DESTINATION ${SONAVEL_DATA_DIR}/examples
          FILES_MATCHING PATTERN "*.snv" PATTERN "*.html" PATTERN "*.mid")
endif()

# Desktop integration: the same file names as the per-user registration, so that the two never show
# as two programs.
install(FILES ${PROJECT_SOURCE_DIR}/ui/resources/sonavel.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/data/sonavel.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/sonavel.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)

# Build tree: build/app/help and build/app/GPL.txt, beside the programs.
add_custom_target(sonavel_help ALL
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/help ${CMAKE_BINARY_DIR}/app/help
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/GPL.txt ${CMAKE_BINARY_DIR}/app/GPL.txt
  COMMENT "Copying the help beside the programs"
  VERBATIM)

# The measured tuning of the default soundfont (data/calibration, made by sonavel-measure-soundfont):
# <prefix>/share/sonavel/calibration, and build/app/calibration beside the programs of the build tree.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/calibration/
        DESTINATION ${SONAVEL_DATA_DIR}/calibration
        FILES_MATCHING PATTERN "*.txt")
add_custom_target(sonavel_calibration_data ALL
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/data/calibration ${CMAKE_BINARY_DIR}/app/calibration
  COMMENT "Copying the measured tuning of the default soundfont beside the programs"
  VERBATIM)
