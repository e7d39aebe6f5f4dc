# The Debian package: cpack -G DEB in the build folder writes orvalis_<version>_<arch>.deb.

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "orvalis")
set(CPACK_PACKAGE_VENDOR "Velmora")
set(CPACK_PACKAGE_CONTACT "Team Velmora <support@velmora.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
# The builds are RelWithDebInfo; the package carries the programs without their debugging data.
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION "office")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
# The summary above is the synopsis line; this is the long description below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Orvalis converts PowerPoint .pptx presentations to the older .ppt format in
batches, from a window (files, whole folder trees, drag and drop) or from the
command line (orvalis-convert). It drives LibreOffice Impress headless over
UNO, with a profile of its own; the user's own LibreOffice is left alone.")
# The libraries the programs link (Qt, and the UNO libraries found through the rpath into
# LibreOffice's program folder) come from dpkg-shlibdeps; what they load at run time is named here:
# Qt's window-system plugins, the engine itself and the fonts the engine lays slides out with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, libreoffice-impress-nogui | libreoffice-impress, fonts-liberation2")

include(CPack)
