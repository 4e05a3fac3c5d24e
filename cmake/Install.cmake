# Install rules (binary, desktop entry, icon, AppStream metainfo) and the Debian package.
include(GNUInstallDirs)

set(QUORVEL_MAINTAINER "The Quorvel developers <maintainers@quorvel.invalid>"
    CACHE STRING "Maintainer field of the Debian package")

if(TARGET quorvel)
    install(TARGETS quorvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    # Loaded on the first F12, from this folder relative to the program.
    install(TARGETS quorvel_preview_module LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/quorvel)
endif()
# The desktop files are named after the application id, which they also hold.
configure_file("${PROJECT_SOURCE_DIR}/data/quorvel.desktop.in"
    "${PROJECT_BINARY_DIR}/data/${QUORVEL_APP_ID}.desktop" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/data/quorvel.metainfo.xml.in"
    "${PROJECT_BINARY_DIR}/data/${QUORVEL_APP_ID}.metainfo.xml" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/data/${QUORVEL_APP_ID}.desktop"
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES "${PROJECT_SOURCE_DIR}/data/quorvel.svg" RENAME "${QUORVEL_APP_ID}.svg"
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES "${PROJECT_BINARY_DIR}/data/${QUORVEL_APP_ID}.metainfo.xml"
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# cpack -G DEB in the build directory makes quorvel_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvel)
set(CPACK_PACKAGE_VENDOR "The Quorvel developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "${QUORVEL_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUORVEL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The summary above is the synopsis; this is the extended description below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quorvel is a small desktop editor for writing HTML pages by hand. A tag bar,
a menu bar and popup menus add ready-made tags as new lines at the end of the
page, and a small dialog composes the BODY tag. Pages are plain 8-bit
(Windows-1252) text files with CR LF line breaks.")
# Library dependencies come from dpkg-shlibdeps; the editor's fonts are named by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation")
include(CPack)
