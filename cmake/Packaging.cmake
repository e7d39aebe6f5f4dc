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
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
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

# The package's documents: the licence in Debian's machine-readable form, made from LICENSE so
# that the two cannot differ, and the changelog kept by hand in CHANGELOG.md, in Debian's format.
# cmake --install lays them out too.
file(STRINGS "${CMAKE_SOURCE_DIR}/LICENSE" _license_lines)
set(ORVALIS_COPYRIGHT)
set(ORVALIS_LICENSE_TEXT)
set(_in_text FALSE)
foreach(_line IN LISTS _license_lines)
    if(_line MATCHES "^Copyright \\(c\\) (.+)$")
        set(ORVALIS_COPYRIGHT "${CMAKE_MATCH_1}")
        set(_in_text TRUE)
    elseif(_in_text)
        # Continuation lines of a paragraph; an empty line becomes " .".
        if(_line STREQUAL "")
            set(_line ".")
        endif()
        string(APPEND ORVALIS_LICENSE_TEXT " ${_line}\n")
    endif()
endforeach()
string(REGEX REPLACE "^ \\.\n" "" ORVALIS_LICENSE_TEXT "${ORVALIS_LICENSE_TEXT}")
string(REGEX REPLACE "\n$" "" ORVALIS_LICENSE_TEXT "${ORVALIS_LICENSE_TEXT}")
if(NOT ORVALIS_COPYRIGHT OR NOT ORVALIS_LICENSE_TEXT)
    message(FATAL_ERROR "LICENSE: no \"Copyright (c) <year> <holder>\" line followed by the licence")
endif()
set(_doc "${CMAKE_BINARY_DIR}/doc")
configure_file("${CMAKE_SOURCE_DIR}/data/debian/copyright.in" "${_doc}/copyright" @ONLY)
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/LICENSE")
add_custom_command(
    OUTPUT "${_doc}/changelog.gz"
    COMMAND ${CMAKE_COMMAND} "-DIN=${CMAKE_SOURCE_DIR}/CHANGELOG.md" "-DOUT=${_doc}/changelog"
            "-DPACKAGE=${CPACK_PACKAGE_NAME}" "-DVERSION=${PROJECT_VERSION}"
            "-DMAINTAINER=${CPACK_DEBIAN_PACKAGE_MAINTAINER}"
            -P "${CMAKE_CURRENT_LIST_DIR}/DebianChangelog.cmake"
    COMMAND "${GZIP}" -9nf "${_doc}/changelog"
    DEPENDS "${CMAKE_SOURCE_DIR}/CHANGELOG.md" "${CMAKE_CURRENT_LIST_DIR}/DebianChangelog.cmake"
    VERBATIM)
add_custom_target(orvalis_changelog ALL DEPENDS "${_doc}/changelog.gz")
install(FILES "${_doc}/copyright" "${_doc}/changelog.gz"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME}")

# The one lintian finding that stays, with its reason.
configure_file("${CMAKE_SOURCE_DIR}/data/debian/lintian-overrides.in" "${_doc}/lintian-overrides"
    @ONLY)
install(FILES "${_doc}/lintian-overrides" DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides"
    RENAME "${CPACK_PACKAGE_NAME}")
