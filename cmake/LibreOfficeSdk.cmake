# C++ UNO from the LibreOffice SDK. The interface headers are generated at build time from the
# installed type libraries, so they always match the office that will run.

set(LIBREOFFICE_PROGRAM_DIR "/usr/lib/libreoffice/program" CACHE PATH "LibreOffice program folder")
set(LIBREOFFICE_SDK_DIR "/usr/lib/libreoffice/sdk" CACHE PATH "LibreOffice SDK folder")

find_program(CPPUMAKER cppumaker HINTS "${LIBREOFFICE_SDK_DIR}/bin" NO_DEFAULT_PATH REQUIRED)
foreach(_rdb types.rdb types/offapi.rdb)
    if(NOT EXISTS "${LIBREOFFICE_PROGRAM_DIR}/${_rdb}")
        message(FATAL_ERROR "LibreOffice type library ${_rdb} not found in ${LIBREOFFICE_PROGRAM_DIR}; "
                            "install libreoffice-impress-nogui and libreoffice-dev")
    endif()
endforeach()

# Whole modules keep the list short; cppumaker pulls in every type they depend on.
set(ORVALIS_UNO_TYPES
    com.sun.star.uno.*
    com.sun.star.lang.*
    com.sun.star.beans.*
    com.sun.star.bridge.*
    com.sun.star.connection.*
    com.sun.star.container.*
    com.sun.star.document.*
    com.sun.star.frame.*
    com.sun.star.io.*
    com.sun.star.task.*
    com.sun.star.util.*
    com.sun.star.ucb.*
    com.sun.star.drawing.*
    com.sun.star.presentation.*
    com.sun.star.text.*
    com.sun.star.table.*
    com.sun.star.style.*
    com.sun.star.awt.*
    com.sun.star.graphic.*
    com.sun.star.chart.*
    com.sun.star.chart2.*
    com.sun.star.embed.*
    com.sun.star.configuration.*
    com.sun.star.packages.zip.*
    com.sun.star.script.provider.*
)

set(_uno_out "${CMAKE_BINARY_DIR}/uno-include")
set(_uno_stamp "${_uno_out}/.stamp")
set(_uno_args)
foreach(_t IN LISTS ORVALIS_UNO_TYPES)
    list(APPEND _uno_args "-T${_t}")
endforeach()
add_custom_command(
    OUTPUT "${_uno_stamp}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${_uno_out}"
    # cppumaker needs an absolute output folder.
    COMMAND "${CPPUMAKER}" -Gc "-O${_uno_out}" ${_uno_args}
            "${LIBREOFFICE_PROGRAM_DIR}/types.rdb" "${LIBREOFFICE_PROGRAM_DIR}/types/offapi.rdb"
    COMMAND ${CMAKE_COMMAND} -E touch "${_uno_stamp}"
    DEPENDS "${CMAKE_CURRENT_LIST_FILE}"
    COMMENT "Generating UNO interface headers"
    VERBATIM)
add_custom_target(orvalis_uno_headers DEPENDS "${_uno_stamp}")

add_library(orvalis_uno INTERFACE)
add_dependencies(orvalis_uno orvalis_uno_headers)
target_include_directories(orvalis_uno SYSTEM INTERFACE "${LIBREOFFICE_SDK_DIR}/include" "${_uno_out}")
target_compile_definitions(orvalis_uno INTERFACE LINUX UNX CPPU_ENV=gcc3
    ORVALIS_LO_PROGRAM_DIR="${LIBREOFFICE_PROGRAM_DIR}")
target_link_directories(orvalis_uno INTERFACE "${LIBREOFFICE_SDK_DIR}/lib")
target_link_libraries(orvalis_uno INTERFACE uno_cppuhelpergcc3 uno_cppu uno_sal uno_salhelpergcc3)
# The SDK libraries are links into the office's program folder; load them from there at run time.
# Not through Debian's links to them in the multiarch folder: loaded through those, cppuhelper
# misses the office's private libraries beside it, and cppu looks for its C++ bridge beside the
# link and crashes the program at the first UNO call.
target_link_options(orvalis_uno INTERFACE "-Wl,-rpath,${LIBREOFFICE_PROGRAM_DIR}")
