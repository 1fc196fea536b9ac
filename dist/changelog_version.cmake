# The release named at the top of debian/changelog: it must be the version in project(), so
# that the package, the program's --version and the metainfo never name different releases.
# Sets RARIZOZ_RELEASE_DATE (YYYY-MM-DD) from the entry's trailer line.
#
# Included by dist/CMakeLists.txt; its test runs it alone:
#   cmake -DRARIZOZ_CHANGELOG=FILE -DPROJECT_VERSION=X.Y.Z -P dist/changelog_version.cmake
function(rarizoz_changelog_release changelog version)
    file(STRINGS "${changelog}" head LIMIT_COUNT 1)
    if(NOT head MATCHES "^rarizoz \\(([^)]+)\\) ")
        message(FATAL_ERROR "${changelog}: its first line names no version of rarizoz: ${head}")
    endif()
    if(NOT CMAKE_MATCH_1 STREQUAL version)
        message(FATAL_ERROR "${changelog} is at version ${CMAKE_MATCH_1}, the project "
                            "(project() in CMakeLists.txt) at ${version}: the two must be the same")
    endif()
    file(STRINGS "${changelog}" trailer REGEX "^ -- " LIMIT_COUNT 1)
    if(NOT trailer MATCHES ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
        message(FATAL_ERROR "${changelog}: no date in the top entry's trailer line")
    endif()
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    list(FIND months ${CMAKE_MATCH_2} month)
    if(month LESS 0)
        message(FATAL_ERROR "${changelog}: no month ${CMAKE_MATCH_2} in the top entry's date")
    endif()
    math(EXPR month "${month} + 1")
    math(EXPR day "${CMAKE_MATCH_1}")
    foreach(part month day)
        if(${part} LESS 10)
            set(${part} "0${${part}}")
        endif()
    endforeach()
    set(RARIZOZ_RELEASE_DATE "${CMAKE_MATCH_3}-${month}-${day}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND RARIZOZ_CHANGELOG)
    rarizoz_changelog_release("${RARIZOZ_CHANGELOG}" "${PROJECT_VERSION}")
    message(STATUS "release ${PROJECT_VERSION} of ${RARIZOZ_RELEASE_DATE}")
endif()
