# make package: a Debian package of what cmake --install puts in place (the
# two programs, the desktop entry, the metainfo and the icons), built by
# CPack. Included from the top CMakeLists.txt, which must include CPack
# itself for the package target to exist there.
set(CPACK_GENERATOR DEB)
# Packing (and installing) takes what is built and builds nothing: make
# package builds first, and the package test, run beside the other tests,
# must not rebuild programs they are running.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
set(CPACK_PACKAGE_NAME tessaly)
set(CPACK_PACKAGE_VENDOR Orvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "remove an unwanted object from a whole batch of photos at once")
set(CPACK_PACKAGE_DESCRIPTION
    "Tessaly fills in a masked object (a date stamp, a watermark, a power line)
in every photo of a list from its own surroundings, and writes the results
with their Exif metadata. The window paints the mask; tessaly-cli runs the
same fill from scripts.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Orvane <support@tessaly.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://tessaly.example/)
# The libraries the programs link come from dpkg-shlibdeps. Qt loads the
# rest as plugins, which it cannot see: the SVG icons and the TIFF reader.
# Qt's own catalogues translate its dialogs' texts where they are there.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt5svg5, qt5-image-formats-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qttranslations5-l10n")
