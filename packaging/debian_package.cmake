# The Debian package, built by cpack from what the build made (scripts/package
# for a release): the install layout under /usr, with its dependencies read
# from the executables.

set(OVRIN_PACKAGE_MAINTAINER "Ovrin developers <packages@ovrin.app>"
    CACHE STRING "The Debian package's Maintainer field")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ovrin)
set(CPACK_PACKAGE_VENDOR "Ovrin developers")
set(CPACK_PACKAGE_CONTACT "${OVRIN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "browser tool for AI agents over your running Chrome")
set(CPACK_PACKAGE_DESCRIPTION
"Ovrin lets AI agents drive the Chrome you already run, with your logged-in
sessions. Agents reach it as an MCP server on 127.0.0.1 with one tool,
ovrin-browser; you decide with network and action policies what they may
do, and every action is recorded in your activity log.

The package holds the desktop program with its window, user services that
start it at login without a window, and ovrin-account-service, the account
service Ovrin signs in to, for those who host their own.")
# Install with DESTDIR so that the install step sees /usr as its prefix: the
# user units name the executables there.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${OVRIN_DOCS_WEBSITE}")
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Depends: the packages of the shared libraries the executables link,
# WebKitGTK among them when the window is built.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Ovrin drives the user's Chrome and opens links with xdg-open; neither is
# needed to run it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "chromium | google-chrome-stable, xdg-utils")
# Checked when packing: the changelog's latest entry is this version.
set(CPACK_OVRIN_CHANGELOG ${CMAKE_CURRENT_SOURCE_DIR}/changelog)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_SOURCE_DIR}/changelog_version_check.cmake)
include(CPack)
