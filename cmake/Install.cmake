# Installs the updater, its firmware set, a desktop entry and an icon where a Linux desktop
# expects them; CPack turns the same into a .deb.
install(TARGETS TarqUpdater TarqUpdate RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
foreach(image IN LISTS UPDATER_IMAGE_NAMES)
    install(FILES "${UPDATER_IMAGE_DIR}/${image}.BIN"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/tarq-updater/resources")
endforeach()
install(FILES packaging/tarq-updater.desktop DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES packaging/tarq-updater.png DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps")

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "tarq-updater")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Tarq updater maintainers <updater@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware updater for the Tarq R3ux effects pedal (MIDI SysEx)")
set(CPACK_DEBIAN_PACKAGE_SECTION "sound")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
include(CPack)
