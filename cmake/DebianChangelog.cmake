# Writes CHANGELOG.md in the format of a Debian changelog, which is what Debian's tools expect
# in the changelog of a package built without a Debian revision.
# cmake -DIN=CHANGELOG.md -DOUT=changelog -DPACKAGE=name -DVERSION=x.y.z "-DMAINTAINER=Name <mail>"
#       -P DebianChangelog.cmake
# Sections are "## VERSION (YYYY-MM-DD)", changes "- " items whose further lines are indented.
# A first section "## Unreleased" holds changes no version has yet: the package, built for the
# project's version, leaves it out.

# Day of the week of a date (Sakamoto's method), as Debian's date line names it.
function(weekday year month day out)
    set(_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
    math(EXPR _m "${month} - 1")
    list(GET _offsets ${_m} _t)
    if(month LESS 3)
        math(EXPR year "${year} - 1")
    endif()
    math(EXPR _w "(${year} + ${year} / 4 - ${year} / 100 + ${year} / 400 + ${_t} + ${day}) % 7")
    set(_names Sun Mon Tue Wed Thu Fri Sat)
    list(GET _names ${_w} _name)
    set(${out} "${_name}" PARENT_SCOPE)
endfunction()

set(_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
file(STRINGS "${IN}" _lines)
set(_text)
set(_trailer)
set(_versions)
set(_unreleased FALSE)
foreach(_line IN LISTS _lines)
    if(_line STREQUAL "## Unreleased" AND NOT _versions)
        set(_unreleased TRUE)
    elseif(_unreleased AND NOT _line MATCHES "^## ")
        # Not in any version yet.
    elseif(_line MATCHES "^## ([^ ]+) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)$")
        set(_version "${CMAKE_MATCH_1}")
        set(_year "${CMAKE_MATCH_2}")
        math(EXPR _month "${CMAKE_MATCH_3}")
        math(EXPR _day "${CMAKE_MATCH_4}")
        weekday(${_year} ${_month} ${_day} _weekday)
        math(EXPR _m "${_month} - 1")
        list(GET _months ${_m} _month_name)
        string(APPEND _text "${_trailer}${PACKAGE} (${_version}) unstable; urgency=medium\n\n")
        set(_trailer "\n -- ${MAINTAINER}  ${_weekday}, ${CMAKE_MATCH_4} ${_month_name} ${_year} 00:00:00 +0000\n\n")
        list(APPEND _versions "${_version}")
        set(_unreleased FALSE)
    elseif(_line MATCHES "^## ")
        message(FATAL_ERROR "${IN}: a section heading is \"## VERSION (YYYY-MM-DD)\": ${_line}")
    elseif(NOT _versions)
        # The introduction above the first section.
    elseif(_line MATCHES "^- (.*)$")
        string(APPEND _text "  * ${CMAKE_MATCH_1}\n")
    elseif(_line MATCHES "^  +(.*)$")
        string(APPEND _text "    ${CMAKE_MATCH_1}\n")
    elseif(NOT _line STREQUAL "")
        message(FATAL_ERROR "${IN}: a change is a \"- \" item: ${_line}")
    endif()
endforeach()
list(GET _versions 0 _latest)
if(NOT _latest STREQUAL VERSION)
    message(FATAL_ERROR "${IN}: the newest section is ${_latest}; add one for ${VERSION}")
endif()
string(REGEX REPLACE "\n\n$" "\n" _trailer "${_trailer}")
file(WRITE "${OUT}" "${_text}${_trailer}")
